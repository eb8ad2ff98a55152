#!/usr/bin/python3
"""Writes a made-up but lifelike data folder for the screenshot tool: five
months of trading days up to yesterday (results, P&L, commissions, notes, one
deposit and one withdrawal) and the news of those months with the usual
high-impact US releases, so that the month view and the report have
something to show.

  screenshot_data.py DATA_FOLDER TODAY
"""
import datetime
import json
import os
import random
import sys

data, today = sys.argv[1], datetime.date.fromisoformat(sys.argv[2])
rnd = random.Random(20261216)
first = (today.replace(day=1) - datetime.timedelta(days=120)).replace(day=1)
# The pipeline has no news before this day.
news_from = max(first, datetime.date(2026, 6, 1))

NOTES = [
    'ورود زودهنگام قبل از خبر؛ دفعه‌ی بعد منتظر کندل تأیید بمانم.',
    'طبق پلن معامله کردم. حد ضرر سر جایش ماند.',
    'بعد از CPI بازار برگشت و حد سودم فعال شد.',
    'دو معامله‌ی پشت‌سرهم بعد از ضرر: انتقام‌گیری. نباید تکرار شود.',
    'روز آرام؛ فقط یک ستاپ تمیز.',
    'حجم را نصف کردم چون نوسان زیاد بود.',
]

days = {}
d = first
while d < today:
    if d.weekday() < 5 and rnd.random() < 0.8:
        pnl = round(rnd.gauss(35, 160), 2)
        fee = round(rnd.uniform(3, 9), 2)
        net = round(pnl - fee, 2)
        result = 'win' if net > 0 else 'loss' if net < 0 else 'be'
        text = rnd.choice(NOTES) if rnd.random() < 0.6 else ''
        doc = {'date': d.isoformat(), 'text': text, 'result': result, 'pnl': pnl, 'net': net, 'imgs': [],
               'updated': datetime.datetime.combine(d, datetime.time(21, 0)).isoformat() + '.000Z'}
        days['j-' + d.isoformat()] = doc
    d += datetime.timedelta(days=1)

# A deposit on the first trading day and a withdrawal two months later.
keys = sorted(days)
days[keys[0]]['cash'] = 2000
days[keys[len(keys) // 2]]['cash'] = -500

journal = {'settings': {'startBal': 5000}}
journal.update(days)


def weekdays_of(year, month, weekday):
    d = datetime.date(year, month, 1)
    while d.month == month:
        if d.weekday() == weekday:
            yield d
        d += datetime.timedelta(days=1)


def business_day_at(year, month, day):
    d = datetime.date(year, month, day)
    while d.weekday() > 4:
        d += datetime.timedelta(days=1)
    return d


news = {}
m = news_from.replace(day=1)
while m <= today.replace(day=1):
    y, mo = m.year, m.month
    events = []

    def add(day, name, hm, imp, forecast=None, previous=None):
        actual = None
        if day < today and forecast is not None:
            actual = forecast if rnd.random() < 0.4 else previous
        events.append({'d': day.isoformat(), 'n': name, 't': hm, 'i': imp, 'a': actual, 'f': forecast,
                       'p': previous, 'u': None})

    fridays = list(weekdays_of(y, mo, 4))
    add(fridays[0], 'Non-Farm Employment Change', '08:30', 'h', '150K', '142K')
    add(fridays[0], 'Unemployment Rate', '08:30', 'h', '4.2%', '4.3%')
    add(business_day_at(y, mo, 12), 'CPI m/m', '08:30', 'h', '0.3%', '0.2%')
    add(business_day_at(y, mo, 12), 'Core CPI m/m', '08:30', 'h', '0.3%', '0.3%')
    add(business_day_at(y, mo, 14), 'PPI m/m', '08:30', 'h', '0.2%', '0.1%')
    add(business_day_at(y, mo, 16), 'Retail Sales m/m', '08:30', 'h', '0.4%', '0.6%')
    add(business_day_at(y, mo, 1), 'ISM Manufacturing PMI', '10:00', 'h', '49.1', '48.7')
    for thursday in weekdays_of(y, mo, 3):
        add(thursday, 'Unemployment Claims', '08:30', 'h', '225K', '231K')
    if mo % 2 == 1 or mo == 12:
        wednesdays = list(weekdays_of(y, mo, 2))
        add(wednesdays[2], 'Federal Funds Rate', '14:00', 'h', '3.75%', '4.00%')
        add(wednesdays[2], 'FOMC Press Conference', '14:30', 'h')
    add(business_day_at(y, mo, 27), 'Core PCE Price Index m/m', '08:30', 'h', '0.2%', '0.3%')
    add(business_day_at(y, mo, 8), 'JOLTS Job Openings', '10:00', 'm', '7.20M', '7.44M')
    add(business_day_at(y, mo, 20), 'Existing Home Sales', '10:00', 'm', '4.05M', '4.01M')
    key = f'{y:04d}-{mo:02d}'
    news[key] = {'month': key, 'updated': datetime.datetime.utcnow().isoformat(timespec='milliseconds') + 'Z',
                 'events': sorted(events, key=lambda e: (e['d'], e['t']))}
    m = (m + datetime.timedelta(days=32)).replace(day=1)

os.makedirs(data, exist_ok=True)
with open(os.path.join(data, 'journal.json'), 'w', encoding='utf-8') as f:
    json.dump(journal, f, ensure_ascii=False, indent=2)
with open(os.path.join(data, 'news-cache.json'), 'w', encoding='utf-8') as f:
    json.dump(news, f, ensure_ascii=False)
