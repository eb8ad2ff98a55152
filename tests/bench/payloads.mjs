// What the benchmarks feed the host: a long journal in the store's file
// shape, feed files and JPEGs of a chosen size.

export const DAY_MS = 86400000;

export const dayKey = (t) => new Date(t).toISOString().slice(0, 10);

/** The date key of the instant `t` on the clocks of the time zone `zone`. */
export function dayKeyIn(t, zone) {
  const parts = {};
  for (const p of new Intl.DateTimeFormat('en-CA', { year: 'numeric', month: '2-digit', day: '2-digit', timeZone: zone })
    .formatToParts(new Date(t))) parts[p.type] = p.value;
  return parts.year + '-' + parts.month + '-' + parts.day;
}

/**
 * journal.json as the host stores it ("j-<day>" documents and "settings"):
 * `days` days up to `lastDay` (a date key), each with a note, a result and
 * figures, every third with one or two screenshots' names.
 * @returns {{journal: object, images: string[]}}
 */
export function tenYearJournal(lastDay, days) {
  const journal = { settings: { startBal: 10000 } };
  const images = [];
  const updated = new Date().toISOString();
  const last = Date.parse(lastDay + 'T12:00:00Z');
  for (let i = days - 1; i >= 0; i--) {
    const key = dayKey(last - i * DAY_MS);
    const pnl = ((i * 37) % 13) * 25 - 150;
    const imgs = [];
    if (i % 3 === 0) for (let n = 0; n < 1 + (i % 2); n++) imgs.push(`${key}-${1700000000000000000 + i * 10 + n}.jpg`);
    images.push(...imgs);
    journal['j-' + key] = {
      date: key,
      text: `ستاپ ${i % 7}: ورود با شکست سقف، خروج در هدف دوم.\nاشتباه: حجم زیاد.`,
      result: pnl > 0 ? 'win' : pnl < 0 ? 'loss' : 'be',
      pnl, net: pnl - 3, imgs, updated,
    };
  }
  return { journal, images };
}

/** A feed file of exactly `bytes` bytes: a JSON list of the export's row shape, padded with blanks inside the list. */
export function bigFeed(bytes) {
  const rows = [];
  let size = 2;
  for (let i = 0; ; i++) {
    const row = JSON.stringify({
      title: ['CPI m/m', 'Non-Farm Employment Change', 'Unemployment Claims', 'ISM Services PMI'][i % 4],
      country: 'USD', date: `2026-${String(1 + (i % 12)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}T08:30:00-04:00`,
      impact: ['High', 'Medium', 'Low'][i % 3], forecast: '0.2%', previous: '0.1%',
    });
    if (size + row.length + 1 > bytes) break;
    rows.push(row);
    size += row.length + 1;
  }
  const text = '[' + rows.join(',') + ']';
  return text.slice(0, -1) + ' '.repeat(bytes - text.length) + ']';
}

// A 1x1 baseline JPEG.
const PIXEL = Buffer.from(
  '/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////////' +
  '////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=', 'base64');

/**
 * A valid JPEG of exactly `bytes` bytes (or the bare pixel when `bytes` is
 * smaller): the pixel with comment segments after its start marker.
 */
export function jpegOfSize(bytes) {
  if (bytes <= PIXEL.length) return PIXEL;
  let rest = bytes - PIXEL.length;
  if (rest < 4) throw new Error('a comment segment takes at least 4 bytes');
  const parts = [PIXEL.subarray(0, 2)];
  while (rest > 0) {
    let seg = Math.min(rest, 65537);
    if (rest - seg > 0 && rest - seg < 4) seg = rest - 4;
    const len = seg - 2;
    const head = Buffer.from([0xff, 0xfe, len >> 8, len & 0xff]);
    const body = Buffer.alloc(seg - 4, 'tovra journal benchmark padding ');
    parts.push(head, body);
    rest -= seg;
  }
  parts.push(PIXEL.subarray(2));
  return Buffer.concat(parts);
}
