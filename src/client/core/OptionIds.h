#pragma once
// The options sheet (template 136) and its pages: file filters (263), mail filters (238),
// default actions (265) and the other settings (264).
#include <cstdint>

namespace option_dialog {

// The sheet.
enum : std::int32_t {
    IDC_TABS = 1335,
    IDC_OK = 1,
    IDC_CANCEL = 2,
    IDC_FOOTER_FILLER = 1019,
};

// The file filter page.
enum : std::int32_t {
    IDC_FILE_NAME_FILTER = 1327,
    IDC_FILE_PATTERNS = 1317,
    IDC_FILE_PATTERN_HINT = 1328,
    IDC_FILE_ATTRIB_FILTER = 1318,
    IDC_FILE_READONLY = 1319,
    IDC_FILE_SYSTEM = 1320,
    IDC_FILE_HIDDEN = 1321,
    IDC_FILE_DATE_FILTER = 1322,
    IDC_FILE_FROM = 1324,
    IDC_FILE_FROM_DATE = 1323,
    IDC_FILE_TO = 1325,
    IDC_FILE_TO_DATE = 1326,
};

// The mail filter page.
enum : std::int32_t {
    IDC_MAIL_SUBJECT_FILTER = 1226,
    IDC_MAIL_SUBJECT = 1249,
    IDC_MAIL_SENDER_FILTER = 1227,
    IDC_MAIL_SENDERS = 1228,
    IDC_MAIL_SENDER_HINT = 1242,
    IDC_MAIL_DATE_FILTER = 1229,
    IDC_MAIL_FROM = 1269,
    IDC_MAIL_FROM_DATE = 1230,
    IDC_MAIL_TO = 1270,
    IDC_MAIL_TO_DATE = 1231,
};

// The default-action page.
enum : std::int32_t {
    IDC_DEFAULT_USE = 1329,
    IDC_DEFAULT_DELETE = 1330,
    IDC_DEFAULT_DELETE_DESC = 1331,
    IDC_DEFAULT_OVERWRITE = 1318,
    IDC_DEFAULT_OVERWRITE_DESC = 1332,
};

// The page of other settings.
enum : std::int32_t {
    IDC_OTHERS_PORT_LABEL = 1392,
    IDC_OTHERS_PORT = 1394,
    IDC_OTHERS_SIZE_LABEL = 1347,
    IDC_OTHERS_SIZE = 1346,
    IDC_OTHERS_KEEP_RESTORE = 1316,
    IDC_OTHERS_SCHEDULE = 1360,
    IDC_OTHERS_START_LABEL = 1387,
    IDC_OTHERS_START_DATE = 1384,
    IDC_OTHERS_EVERY_RADIO = 1007,
    IDC_OTHERS_EVERY_LABEL = 1400,
    IDC_OTHERS_TIME = 1390,
    IDC_OTHERS_INTERVAL_LABEL = 1386,
    IDC_OTHERS_INTERVAL = 1383,
    IDC_OTHERS_DAYS_LABEL = 1389,
    IDC_OTHERS_ONCE_RADIO = 1006,
    IDC_OTHERS_ONCE_LABEL = 1401,
};

// The longest texts of the numeric fields.
constexpr int kPortDigits = 4;
constexpr int kSizeDigits = 7;
constexpr int kIntervalDigits = 3;

} // namespace option_dialog
