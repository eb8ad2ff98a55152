// The page script's Persian texts, all in one place so that a wording or
// spelling fix is one edit. Words that Persian writes with a half-space carry
// U+200C (the zero-width non-joiner) between their parts. The markup's fixed
// texts live in markup.html, the shim's in shim.js.

// Weekdays, Monday first: full names and the calendar's column letters.
export const WD = ['دوشنبه', 'سه‌شنبه', 'چهارشنبه', 'پنج‌شنبه', 'جمعه', 'شنبه', 'یکشنبه'];
export const WDS = ['د', 'س', 'چ', 'پ', 'ج', 'ش', 'ی'];
// Gregorian month names, January first.
export const GM = ['ژانویه', 'فوریه', 'مارس', 'آوریل', 'مه', 'ژوئن', 'ژوئیه', 'اوت', 'سپتامبر', 'اکتبر', 'نوامبر', 'دسامبر'];
// Importance code to label.
export const IMP = { h: 'مهم', m: 'متوسط', l: 'کم', x: 'تعطیل' };

export const TX = {
  // Day panel: the list's empty states.
  noNewsBefore: 'برای این ماه داده‌ای از فارکس فکتوری ثبت نشده.',
  noNewsYet: 'داده‌های این ماه هنوز منتشر نشده؛ معمولاً از هفته قبل اضافه می‌شود.',
  weekend: 'آخر هفته — بازار بسته است.',
  noEvents: 'خبر مهم یا متوسطی برای دلار ثبت نشده.',
  dayNotPublished: 'تقویم این روز هنوز منتشر نشده.',
  // Day panel: untimed events and the reminder chip.
  allDay: 'تمام روز',
  varies: 'ساعت متغیر',
  reminder: 'یادآور',
  // Countdown: between the event's date and its local time. A comma, not a
  // middle dot: beside the date's Persian digits a dot reads as a zero (۰).
  atTime: '، ساعت ',
  // Day button's accessible label.
  labelSep: '، ',
  labelHigh: ' خبر مهم',
  labelJournal: '، ژورنال دارد',
  // Balance and summary.
  enterStart: 'موجودی اولیه را وارد کن',
  summary: 'خلاصه ',
  // Journal form.
  preparing: 'در حال آماده‌سازی…',
  notReady: 'ژورنال آماده نشد؛ برنامه را ببند و دوباره باز کن.',
  lastEdit: 'آخرین ویرایش ',
  writing: 'در حال نوشتن…',
  saved: 'ذخیره شد',
  // Beside a typed figure: what will be stored (the figure follows), or that nothing will.
  figureStored: 'ثبت می‌شود: ',
  figureUnreadable: 'عدد خوانده نشد؛ ذخیره نمی‌شود',
  saveFailed: 'ذخیره نشد؛ اتصال را چک کن و دوباره بنویس.',
  imageFailed: 'عکس ذخیره نشد.',
  removeImage: 'حذف عکس',
  // A thumbnail's accessible name, around its place and the count: "عکس ۱ از ۳".
  imageNo: 'عکس ',
  imageOf: ' از ',
  // The removal notice: one screenshot, or after a count in Persian digits.
  imageRemoved: 'اسکرین‌شات حذف شد.',
  imagesRemoved: ' اسکرین‌شات حذف شد.',
  // Sync status in the header, and the journal's failure after boot.
  offline: 'آفلاین — داده در دسترس نیست',
  slowNews: 'دریافت اخبار طول کشیده؛ در حال تلاش…',
  updatedAt: 'به‌روزرسانی: ',
  noNewsStored: 'هنوز خبری ثبت نشده',
  newsLost: 'اتصال اخبار قطع شد؛ صفحه را دوباره باز کن',
  journalUnavailable: 'ژورنال در دسترس نیست.',
  // Day button's accessible label: the day has a deposit or a withdrawal.
  labelCash: '، واریز یا برداشت',
  // Report: the strongest finding about the news, with {name} an event family
  // (CPI, FOMC, ...) and {with} / {without} the average day with and without it.
  findingFamily: 'در روزهای {name} میانگین سود/ضرر شما {with} است و در روزهای دیگر {without}.',
  findingHigh: 'در روزهای دارای خبر مهم میانگین سود/ضرر شما {with} است و در روزهای بدون خبر مهم {without}.',
  // Report view: its head, the range picker and the ranges' names.
  rTitle: 'گزارش معاملات',
  rBack: 'بازگشت به تقویم',
  rRange: 'بازه‌ی گزارش',
  rRangeShown: 'ماه تقویم',
  rRangeMonth: 'این ماه',
  rRange3: 'سه ماه اخیر',
  rRangeYear: 'امسال',
  rRangeAll: 'همه',
  rFromTo: ' تا ',
  rNoDays: 'در این بازه روز معامله‌ای ثبت نشده.',
  rNoStart: 'موجودی اولیه وارد نشده؛ موجودی‌ها از صفر شمرده شده‌اند.',
  // Report: a count of days beside a figure ("12 روز").
  rDays: ' روز',
  // Report: performance.
  rNet: 'سود/ضرر خالص',
  rFees: 'کمیسیون‌ها',
  rFeesShare: 'سهم از سود/ضرر ',
  rTrading: 'روزهای معامله',
  rWinLoss: 'روز سود / روز ضرر / سربه‌سر',
  rWinRate: 'درصد روزهای سود',
  rWinRateNote: 'بدون روزهای سربه‌سر',
  rAvgWin: 'میانگین روز سود',
  rAvgLoss: 'میانگین روز ضرر',
  rRatio: 'نسبت میانگین سود به ضرر',
  rProfitFactor: 'فاکتور سود',
  rProfitFactorNote: 'جمع سودها تقسیم بر جمع ضررها',
  rExpectancy: 'امید ریاضی هر روز',
  rExpectancyNote: 'میانگین روزهای سود و ضرر',
  rBest: 'بهترین روز',
  rWorst: 'بدترین روز',
  rOpenDay: 'باز کردن این روز در تقویم',
  // Report: drawdown.
  rDrawdown: 'بیشترین افت سرمایه',
  rDrawdownFrom: 'از اوج ',
  rDrawdownTo: ' تا کف ',
  rRecovered: 'جبران شد: ',
  rNotRecovered: 'هنوز جبران نشده',
  rDrawdownOpen: 'موجودی آغاز بازه',
  rAbsDrawdown: 'افت مطلق',
  rAbsDrawdownNote: 'پایین‌ترین موجودی زیر موجودی آغاز بازه',
  // Report: streaks.
  rStreakWin: 'بیشترین روزهای سود پیاپی',
  rStreakLoss: 'بیشترین روزهای ضرر پیاپی',
  rStreakNow: 'روند فعلی',
  rStreakNowWin: 'سود',
  rStreakNowLoss: 'ضرر',
  rStreakNone: 'بدون روند',
  // Report: tables.
  rWeekdays: 'بر اساس روز هفته',
  rColDay: 'روز',
  rColDays: 'روزها',
  rColNet: 'سود/ضرر',
  rColAvg: 'میانگین روز',
  rColWinRate: 'درصد سود',
  rDiscipline: 'نظم ژورنال',
  rJournalDays: 'روزهای ژورنال',
  rTextDays: 'روزهای دارای یادداشت',
  rUntold: 'روز معامله بدون یادداشت',
  // Report: news effect.
  rNews: 'اثر اخبار',
  rWithHigh: 'روزهای دارای خبر مهم',
  rWithoutHigh: 'روزهای بدون خبر مهم',
  rFamilies: 'بر اساس نوع خبر',
  rColEvent: 'خبر',
  rColWith: 'روزهای دارای خبر',
  rColWithout: 'روزهای دیگر',
  rNoData: 'روز معامله بدون داده‌ی اخبار (در هیچ طرف شمرده نشده): ',
  // Report: the equity curve.
  rCurve: 'منحنی موجودی',
  rCurveBalance: 'موجودی با واریز و برداشت',
  rCurvePerf: 'موجودی بدون واریز و برداشت',
  rCurveDrawdown: 'افت از اوج',
  rCurveZero: 'سطح آغاز بازه',
  rCurveCash: 'واریز / برداشت',
  rTipNet: 'خالص: ',
  rTipCash: 'واریز / برداشت: ',
  rTipBalance: 'موجودی: ',
  rCurveEmpty: 'روزی برای رسم منحنی در این بازه نیست.',
  // Journal as CSV: column heads and result words.
  csvDate: 'تاریخ',
  csvJalali: 'تاریخ شمسی',
  csvResult: 'نتیجه',
  csvPnl: 'سود/ضرر ($)',
  csvNet: 'خالص ($)',
  csvCash: 'واریز / برداشت ($)',
  csvText: 'یادداشت',
  csvImages: 'تعداد عکس',
  csvWin: 'سود',
  csvLoss: 'ضرر',
  csvBe: 'سربه‌سر',
  csvNone: 'بدون ترید',
  // Backup, restore and CSV: the dialog.
  bTitle: 'پشتیبان و بازیابی',
  bIntro: 'ژورنال و عکس‌ها فقط روی همین کامپیوتر هستند. یک فایل پشتیبان بگیر و جای امنی نگه دار (فلش، فضای ابری)؛ با «بازیابی» همه‌چیز روی همین کامپیوتر یا کامپیوتر دیگری برمی‌گردد.',
  bAuto: 'برنامه هر روز هم یک نسخه‌ی خودکار از ژورنال (بدون عکس‌ها) در پوشه‌ی backups کنار داده‌هایش نگه می‌دارد؛ ۳۰ روز آخر.',
  bBackup: 'پشتیبان‌گیری',
  bRestore: 'بازیابی',
  bCsv: 'خروجی CSV',
  bClose: 'بستن',
  bBackingUp: 'در حال ساختن فایل پشتیبان…',
  bChecking: 'در حال خواندن و بررسی فایل پشتیبان…',
  bRestoring: 'در حال بازیابی…',
  bWritingCsv: 'در حال نوشتن فایل CSV…',
  bBackedUp: 'پشتیبان ساخته شد: {days} روز و {images} عکس در ',
  bCsvDone: 'فایل CSV ذخیره شد: ',
  bRestored: 'بازیابی انجام شد: ژورنال اکنون {days} روز دارد و {images} عکس از پشتیبان نوشته شد. نسخه‌ای از وضعیت پیش از بازیابی در پوشه‌ی backups است.',
  bHolds: 'این فایل پشتیبان:',
  bMade: 'ساخته‌شده در',
  bVersion: 'نسخه‌ی برنامه',
  bDays: 'روزهای ژورنال',
  bImages: 'عکس‌ها',
  bSpan: 'از روز تا روز',
  bReplace: 'جایگزینی همه‌چیز',
  bReplaceNote: 'ژورنال و عکس‌های فعلی کنار می‌روند و محتوای پشتیبان جایشان را می‌گیرد.',
  bMerge: 'ادغام',
  bMergeNote: 'روزهای هر دو نگه داشته می‌شوند؛ روزی که در هر دو هست، از هر کدام که دیرتر ویرایش شده برداشته می‌شود.',
  bCancel: 'انصراف',
  bSafety: 'پیش از هر تغییری، یک نسخه‌ی کامل از وضعیت فعلی در پوشه‌ی backups ذخیره می‌شود.',
  bUnsaved: 'چند روز هنوز ذخیره نشده‌اند؛ تا ذخیره نشوند بازیابی انجام نمی‌شود.',
  bNoHost: 'این کار فقط در برنامه‌ی دسکتاپ ممکن است.',
  bNothingChanged: ' هیچ چیزی تغییر نکرد.',
  bFailed: 'کار انجام نشد: ',
  // Why a backup, a restore or a CSV file failed, by the host's reason code.
  bWhy: {
    'not-zip': 'این فایل یک آرشیو zip خوانا نیست.',
    'not-ours': 'این فایل پشتیبانی از tovra journal نیست.',
    newer: 'این پشتیبان با نسخه‌ی جدیدتری از برنامه ساخته شده؛ اول برنامه را به‌روز کن.',
    damaged: 'فایل پشتیبان آسیب دیده است: فایلی در آن ناقص است یا با فهرست پشتیبان نمی‌خواند.',
    unsafe: 'در این آرشیو نام‌هایی هست که به بیرون از پوشه‌های پشتیبان اشاره می‌کنند؛ برای امنیت باز نشد.',
    'too-big': 'این آرشیو از اندازه‌ی مجاز بزرگ‌تر است.',
    'bad-journal': 'ژورنال داخل این پشتیبان قابل خواندن نیست.',
    write: 'نوشتن فایل ممکن نشد؛ شاید دیسک پر است یا اجازه‌ی نوشتن در آن پوشه نیست.',
    busy: 'کار قبلی هنوز تمام نشده؛ کمی بعد دوباره امتحان کن.',
    none: 'اول فایل پشتیبان را انتخاب کن.',
  },
};
