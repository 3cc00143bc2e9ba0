// The options sheet's logic over in-memory pages: what each page shows and enables, what an OK
// gives back for file and mail tasks, the time list under daylight saving, and the port and
// backup size written to the program's settings.
#include <ctime>

#include "ClientTestSupport.h"
#include "client/core/OptionIds.h"
#include "client/core/OptionsModel.h"
#include "net/ClientPort.h"
#include "ui/core/FakeDialogItems.h"

using namespace clienttest;
using namespace option_dialog;
namespace pw = platform::window;

namespace {

class OptionsTest : public ::testing::Test {
public:
    testenv::ScopedHome home;
    testenv::ScopedEnv env{std::map<std::string, std::optional<std::string>>{{"TZ", "UTC"}}};
    clienttest::ScriptedPrompt prompt;
    // One set of controls for each part of the sheet. The filter set serves the file page as well
    // as the mail page, as a model has only one of the two, depending on the data type.
    FakeDialogItems sheet, filter, defaults, others;
    std::int32_t restorePoints = 0;
    // A fixed clock, so that everything derived from today's date is the same on every run.
    std::int64_t now = utc(2024, 3, 3, 10, 0);
    // Left empty, these make the model write to the program's own settings, as the port and size
    // test shows. A test that needs a failing write puts its own function here.
    std::function<HRESULT(std::int64_t)> setPort;
    std::function<HRESULT(std::uint64_t)> setLimit;
    std::unique_ptr<OptionsModel> model;

    void SetUp() override { ::tzset(); }

    // May be called several times in a test. Each call builds a new model over the same fake
    // controls, which keep their earlier contents, so the model has to set every field it shows
    // rather than count on blank ones.
    void open(std::int32_t dataType, const _UI_TASK_OPTIONS& options) {
        OptionsModel::Environment e;
        e.restorePointsExist = [this](std::uint32_t, std::int32_t& exists) {
            exists = restorePoints;
            return S_OK;
        };
        e.now = [this] { return now; };
        e.setPort = setPort;
        e.setLimitSize = setLimit;
        model = std::make_unique<OptionsModel>(sheet, filter, filter, defaults, others, pw::WindowHandle{}, std::move(e));
        // The options go in before initUI(), which fills the pages from them.
        model->setOptions(dataType, 4, options);
        ASSERT_EQ(model->initUI(), S_OK);
    }
    // Clicks a box of a page: its check flips, then the page hears of it.
    void click(FakeDialogItems& page, std::int32_t id) {
        // The flip comes first because the page reads the box's new state when it handles the
        // command. The page is told apart by the address of its controls; for the filter set, the
        // model's existing page decides between file and mail.
        page.setCheck(id, page.check(id) ? 0 : 1);
        if (&page == &others)
            model->othersPage().onCommand(id);
        else if (&page == &defaults)
            model->defaultPage().onCommand(id);
        else if (model->filePage())
            model->filePage()->onCommand(id);
        else
            model->mailPage()->onCommand(id);
    }
    // Presses OK, expects it to succeed and returns what the sheet would give back. Tests in which
    // OK must fail call onOK() directly.
    _UI_TASK_OPTIONS ok() {
        EXPECT_TRUE(model->onOK());
        EXPECT_EQ(sheet.result(), pw::IDOK);
        return model->options();
    }
};

// Most switches are on here, so that a single click turns one off and a field that gets lost shows
// up as a difference. The upper date has a value although its bound is off, to check that an
// unused value survives.
_UI_TASK_OPTIONS sample() {
    _UI_TASK_OPTIONS o = defaultTaskOptions(utc(2024, 3, 3, 10, 0));
    o.useDefaultActions = 1;
    o.deleteRedundant = 1;
    o.overwriteNewer = 1;
    o.nameFilterOn = 1;
    o.patternList = u"*.doc;*.txt";
    o.dateFilterOn = 1;
    o.lowerBoundOn = 1;
    o.lowerDate = utc(2024, 1, 1, 0, 0);
    o.upperBoundOn = 0;
    o.upperDate = utc(2024, 2, 1, 0, 0);
    o.attributeFilterOn = 1;
    // 6 is 2 + 4, the hidden and system bits, with the read-only bit 1 left out.
    o.attributeMask = 6;
    o.senderFilterOn = 1;
    o.senderList = u"ann@example.org";
    o.dayInterval = 3;
    return o;
}

} // namespace

TEST_F(OptionsTest, AFileTaskComesBackWithTheMaskShownAndItsFilterOff) {
    open(1, sample());
    ASSERT_NE(model->filePage(), nullptr);
    EXPECT_EQ(model->mailPage(), nullptr);
    EXPECT_EQ(filter.check(IDC_FILE_READONLY), 0);
    EXPECT_EQ(filter.check(IDC_FILE_HIDDEN), 1);
    EXPECT_EQ(filter.check(IDC_FILE_SYSTEM), 1);
    EXPECT_EQ(filter.itemText(IDC_FILE_PATTERNS), u"*.doc;*.txt");
    // The filter was on, so this click turns it off. The three boxes are greyed but keep their
    // checks, which is how the mask of 6 can still come back below.
    click(filter, IDC_FILE_ATTRIB_FILTER);
    for (std::int32_t id : {IDC_FILE_READONLY, IDC_FILE_HIDDEN, IDC_FILE_SYSTEM}) EXPECT_FALSE(filter.isItemEnabled(id));
    const _UI_TASK_OPTIONS o = ok();
    EXPECT_EQ(o.attributeFilterOn, 0);
    EXPECT_EQ(o.attributeMask, 6);
    EXPECT_EQ(o.patternList, u"*.doc;*.txt");
    EXPECT_EQ(o.lowerBoundOn, 1);
    EXPECT_EQ(o.lowerDate, utc(2024, 1, 1, 0, 0));
    EXPECT_EQ(o.upperDate, utc(2024, 2, 1, 0, 0));
    EXPECT_EQ(o.overwriteNewer, 1);
    EXPECT_EQ(o.senderList, u"ann@example.org") << "the mail fields are not the file page's";
}

TEST_F(OptionsTest, OnlyMasksOneToSevenSetTheBoxes) {
    // Runs one step past each end of the valid range. Mask 5, for example, sets read-only (1) and
    // system (4). The controls are shared between the rounds, so 8 must also clear the three boxes
    // that 7 has just set.
    for (std::int32_t mask = 0; mask <= 8; ++mask) {
        SCOPED_TRACE(mask);
        _UI_TASK_OPTIONS o = sample();
        o.attributeMask = mask;
        open(1, o);
        const bool valid = mask >= 1 && mask <= 7;
        EXPECT_EQ(filter.check(IDC_FILE_READONLY), valid && (mask & 1) ? 1 : 0);
        EXPECT_EQ(filter.check(IDC_FILE_HIDDEN), valid && (mask & 2) ? 1 : 0);
        EXPECT_EQ(filter.check(IDC_FILE_SYSTEM), valid && (mask & 4) ? 1 : 0);
    }
}

TEST_F(OptionsTest, TheFilePageEnablesEachFieldWithItsFilter) {
    _UI_TASK_OPTIONS o = sample();
    o.nameFilterOn = 0;
    o.dateFilterOn = 0;
    open(1, o);
    EXPECT_FALSE(filter.isItemEnabled(IDC_FILE_PATTERNS));
    for (std::int32_t id : {IDC_FILE_FROM, IDC_FILE_FROM_DATE, IDC_FILE_TO, IDC_FILE_TO_DATE})
        EXPECT_FALSE(filter.isItemEnabled(id)) << id;
    click(filter, IDC_FILE_NAME_FILTER);
    EXPECT_TRUE(filter.isItemEnabled(IDC_FILE_PATTERNS));
    // The date fields depend on two switches: the filter enables the From and To boxes, and each
    // date also needs its own box. The sample has the lower bound on and the upper one off, so
    // only the From date opens.
    click(filter, IDC_FILE_DATE_FILTER);
    EXPECT_TRUE(filter.isItemEnabled(IDC_FILE_FROM));
    EXPECT_TRUE(filter.isItemEnabled(IDC_FILE_FROM_DATE)) << "its box is set";
    EXPECT_TRUE(filter.isItemEnabled(IDC_FILE_TO));
    EXPECT_FALSE(filter.isItemEnabled(IDC_FILE_TO_DATE)) << "its box is clear";
}

TEST_F(OptionsTest, AMailTaskNeverShowsTheOverwriteAndKeepsItsFlag) {
    open(2, sample());
    ASSERT_NE(model->mailPage(), nullptr);
    EXPECT_FALSE(defaults.isItemVisible(IDC_DEFAULT_OVERWRITE));
    EXPECT_FALSE(defaults.isItemVisible(IDC_DEFAULT_OVERWRITE_DESC));
    // The hidden box stays clear although the option is set. OK therefore has to keep the stored
    // flag and not read the box, or every mail task would lose it.
    EXPECT_EQ(defaults.check(IDC_DEFAULT_OVERWRITE), 0);
    // The pattern list serves both kinds of task: file name patterns on one page, the mail subject
    // on the other.
    EXPECT_EQ(filter.itemText(IDC_MAIL_SUBJECT), u"*.doc;*.txt");
    EXPECT_EQ(filter.itemText(IDC_MAIL_SENDERS), u"ann@example.org");
    filter.setItemText(IDC_MAIL_SENDERS, u"bob");
    click(filter, IDC_MAIL_SUBJECT_FILTER);
    EXPECT_FALSE(filter.isItemEnabled(IDC_MAIL_SUBJECT));
    click(defaults, IDC_DEFAULT_DELETE);
    const _UI_TASK_OPTIONS o = ok();
    EXPECT_EQ(o.overwriteNewer, 1);
    EXPECT_EQ(o.deleteRedundant, 0);
    EXPECT_EQ(o.nameFilterOn, 0);
    EXPECT_EQ(o.senderList, u"bob");
    EXPECT_EQ(o.attributeMask, 6) << "the file fields are not the mail page's";
}

TEST_F(OptionsTest, TheDefaultActionsEnableTheirBoxes) {
    _UI_TASK_OPTIONS o = sample();
    o.useDefaultActions = 0;
    open(1, o);
    EXPECT_FALSE(defaults.isItemEnabled(IDC_DEFAULT_DELETE));
    EXPECT_FALSE(defaults.isItemEnabled(IDC_DEFAULT_OVERWRITE));
    click(defaults, IDC_DEFAULT_USE);
    EXPECT_TRUE(defaults.isItemEnabled(IDC_DEFAULT_DELETE));
    EXPECT_TRUE(defaults.isItemEnabled(IDC_DEFAULT_OVERWRITE));
    // The sample's flag was 1, so one click takes it to 0.
    click(defaults, IDC_DEFAULT_OVERWRITE);
    EXPECT_EQ(ok().overwriteNewer, 0);
}

TEST_F(OptionsTest, TheDayIntervalStaysBetweenOneAnd999) {
    const std::pair<const char16_t*, std::int32_t> cases[] = {
        {u"", 1}, {u"0", 1}, {u"1", 1}, {u"999", 999}, {u"1000", 1}, {u"12a", 1}, {u"007", 7},
    };
    // A value outside the range falls back to 1 and is not cut to the nearest limit: 1000 gives 1,
    // not 999. A text with a letter in it does the same, while leading zeros are accepted.
    for (const auto& [text, stored] : cases) {
        SCOPED_TRACE(u8(text));
        open(1, sample());
        others.setItemText(IDC_OTHERS_INTERVAL, text);
        EXPECT_EQ(ok().dayInterval, stored);
    }
    // An interval above 999 shown on opening.
    _UI_TASK_OPTIONS o = sample();
    o.dayInterval = 1000;
    open(1, o);
    EXPECT_EQ(others.itemText(IDC_OTHERS_INTERVAL), u"1000");
    EXPECT_EQ(ok().dayInterval, 1);
}

TEST_F(OptionsTest, TheTimeOfDayIsTodayAtTheChosenHalfHourInTheLocalZone) {
    // Without the zone's data, local time would not follow Berlin's clock changes and the expected
    // times would be wrong, so the test is skipped rather than failed.
    if (!testenv::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no time zone data for Europe/Berlin";
    testenv::ScopedEnv berlin(std::map<std::string, std::optional<std::string>>{{"TZ", "Europe/Berlin"}});
    ::tzset();
    // Both days change the clock during the night; the times are taken just before.
    const std::pair<std::int64_t, std::int64_t> days[] = {
        {utc(2024, 3, 30, 23, 30), utc(2024, 3, 31, 11, 30)},   // 00:30 CET; 13:30 CEST
        {utc(2024, 10, 26, 22, 30), utc(2024, 10, 27, 12, 30)},  // 00:30 CEST; 13:30 CET
    };
    // Shows that the time is built from the local calendar day and not by adding hours to
    // midnight. In March, 13 hours after 23:30 UTC is 12:30 UTC, or 14:30 on the summer clock, an
    // hour late; the right answer is 11:30 UTC. In October the same sum comes out an hour early.
    for (const auto& [today, expected] : days) {
        now = today;
        _UI_TASK_OPTIONS o = sample();
        o.timeOfDay = expected + 15 * 60;  // 13:45: the 13:30 entry
        open(1, o);
        EXPECT_EQ(others.itemList(IDC_OTHERS_TIME).size(), 48u);
        // The list has one entry for each half hour, 48 in all, so 13:30 is at 13 * 2 + 1 = 27.
        EXPECT_EQ(others.itemList(IDC_OTHERS_TIME)[27], u"13:30");
        EXPECT_EQ(others.selectedIndex(IDC_OTHERS_TIME), 27);
        EXPECT_EQ(ok().timeOfDay, expected);
    }
    ::tzset();
}

TEST_F(OptionsTest, ThePortAndTheBackupSizeAreWrittenAtOkAndEmptyFieldsKeepThem) {
    ASSERT_EQ(setClientPort(6800), S_OK);
    ASSERT_EQ(CRestorePoint::setLimitSize(300), S_OK);
    open(1, sample());
    EXPECT_EQ(others.itemText(IDC_OTHERS_PORT), u"6800");
    EXPECT_EQ(others.itemText(IDC_OTHERS_SIZE), u"300");
    // A port of "0" counts as no entry, just like an empty field, so the 6800 and 300 stored above
    // must survive both rounds.
    for (const char16_t* kept : {u"", u"0"}) {
        open(1, sample());
        others.setItemText(IDC_OTHERS_PORT, kept);
        others.setItemText(IDC_OTHERS_SIZE, u"");
        ok();
        EXPECT_EQ(getClientPort(), 6800);
        EXPECT_EQ(CRestorePoint::getLimitSize(), 300u);
    }
    open(1, sample());
    others.setItemText(IDC_OTHERS_PORT, u"7000");
    others.setItemText(IDC_OTHERS_SIZE, u"500");
    ok();
    EXPECT_EQ(getClientPort(), 7000);
    EXPECT_EQ(CRestorePoint::getLimitSize(), 500u);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(OptionsTest, APortOrSizeThatCannotBeWrittenIsShownAndTheSheetStaysOpen) {
    // The first round lets the port fail, the second the size, with the other write succeeding
    // each time.
    for (bool portFails : {true, false}) {
        SCOPED_TRACE(portFails);
        prompt.shown.clear();
        // A new sheet without a result, so that the check for a missing one below speaks of this
        // round alone.
        sheet = FakeDialogItems{};
        int sizeWrites = 0;
        setPort = [portFails](std::int64_t) { return portFails ? E_ACCESSDENIED : S_OK; };
        setLimit = [portFails, &sizeWrites](std::uint64_t) {
            ++sizeWrites;
            return portFails ? S_OK : E_ACCESSDENIED;
        };
        open(1, sample());
        others.setItemText(IDC_OTHERS_PORT, u"7001");
        others.setItemText(IDC_OTHERS_SIZE, u"501");
        EXPECT_FALSE(model->onOK());
        EXPECT_FALSE(sheet.result().has_value());
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(u8(prompt.shown[0].text), "Unexpected Error! Error Code = 0x80070005");
        // The port is written first, and its failure ends the attempt before the size is touched.
        // When the size is the one to fail, its single write has been tried.
        EXPECT_EQ(sizeWrites, portFails ? 0 : 1);
    }
}

TEST_F(OptionsTest, TurningTheBackupOffAsksWhileTheTaskHasRestorePoints) {
    struct Case {
        std::int32_t points;
        int answer;
        bool asked;
        std::int32_t kept;
    };
    // Cancel restores the check the click removed, so the option stays 1; OK leaves it off.
    // Without restore points there is nothing to lose, and the box goes off unasked.
    for (const Case& c : {Case{1, pw::IDCANCEL, true, 1}, Case{1, pw::IDOK, true, 0}, Case{0, pw::IDCANCEL, false, 0}}) {
        SCOPED_TRACE(c.points * 10 + c.answer);
        prompt.shown.clear();
        prompt.answers = {c.answer};
        restorePoints = c.points;
        _UI_TASK_OPTIONS o = sample();
        o.keepRestorePoints = 1;
        open(1, o);
        click(others, IDC_OTHERS_KEEP_RESTORE);
        ASSERT_EQ(prompt.shown.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(u8(prompt.shown[0].text), uiText("DLG_OPTION", "DLG_OPTION_MSG_RESTORE_DELETE"));
            EXPECT_EQ(prompt.shown[0].type, pw::MB_OKCANCEL | pw::MB_ICONQUESTION);
        }
        EXPECT_EQ(others.check(IDC_OTHERS_KEEP_RESTORE), c.kept);
        // The case without a question leaves its answer unused. It is dropped here, so that
        // nothing shown during OK could pick it up.
        prompt.answers.clear();
        EXPECT_EQ(ok().keepRestorePoints, c.kept);
    }
}

TEST_F(OptionsTest, TheScheduleEnablesItsFieldsAndWarnsWithoutDefaultActions) {
    _UI_TASK_OPTIONS o = sample();
    o.scheduleOn = 0;
    o.useDefaultActions = 0;
    open(1, o);
    for (std::int32_t id : {IDC_OTHERS_START_DATE, IDC_OTHERS_EVERY_RADIO, IDC_OTHERS_ONCE_RADIO, IDC_OTHERS_TIME,
                            IDC_OTHERS_INTERVAL})
        EXPECT_FALSE(others.isItemEnabled(id)) << id;
    // The label of a radio button does nothing while the schedule is off.
    model->othersPage().onCommand(IDC_OTHERS_ONCE_LABEL);
    EXPECT_EQ(others.check(IDC_OTHERS_ONCE_RADIO), 0);

    // The warning is only a notice: the schedule still turns on, its fields open, and OK returns
    // it as set.
    click(others, IDC_OTHERS_SCHEDULE);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(u8(prompt.shown[0].text), uiText("DLG_OPTION", "DLG_OPTION_SCHEDULE_MSG"));
    for (std::int32_t id : {IDC_OTHERS_START_DATE, IDC_OTHERS_EVERY_RADIO, IDC_OTHERS_ONCE_RADIO, IDC_OTHERS_TIME,
                            IDC_OTHERS_INTERVAL})
        EXPECT_TRUE(others.isItemEnabled(id)) << id;
    // Choosing once a day clears the other radio button and closes the time and interval fields,
    // which belong to that other choice.
    model->othersPage().onCommand(IDC_OTHERS_ONCE_LABEL);
    EXPECT_EQ(others.check(IDC_OTHERS_ONCE_RADIO), 1);
    EXPECT_EQ(others.check(IDC_OTHERS_EVERY_RADIO), 0);
    EXPECT_FALSE(others.isItemEnabled(IDC_OTHERS_TIME));
    EXPECT_FALSE(others.isItemEnabled(IDC_OTHERS_INTERVAL));
    const _UI_TASK_OPTIONS result = ok();
    EXPECT_EQ(result.scheduleOn, 1);
    EXPECT_EQ(result.onceADay, 1);

    // With default actions there is nothing to warn of.
    prompt.shown.clear();
    o.useDefaultActions = 1;
    // The options still have the schedule off, so the click turns it on again; only the default
    // actions differ from the first round.
    open(1, o);
    click(others, IDC_OTHERS_SCHEDULE);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(OptionsTest, DefaultsForATaskWithoutOptions) {
    // Built without open(), with nothing but the clock set in the environment. The odd time 1234
    // is easy to recognise in the date fields, which shows that the defaults take their dates from
    // that clock.
    OptionsModel m(sheet, filter, filter, defaults, others, pw::WindowHandle{}, {.now = [] { return std::int64_t{1234}; }});
    m.setDefaultOptions(2, 9);
    EXPECT_EQ(m.dataType(), 2);
    ASSERT_EQ(m.initUI(), S_OK);
    EXPECT_EQ(others.itemText(IDC_OTHERS_INTERVAL), u"1");
    EXPECT_EQ(others.itemTime(IDC_OTHERS_START_DATE), 1234);
    EXPECT_EQ(filter.itemTime(IDC_MAIL_FROM_DATE), 1234);
    EXPECT_EQ(filter.check(IDC_MAIL_DATE_FILTER), 0);
    EXPECT_EQ(defaults.check(IDC_DEFAULT_USE), 0);
}
