/*
 * Carries a mail filter between filter_ and the controls: show writes it out, and getFilter builds
 * a new one from what the controls hold. A click only redoes the enabling; filter_ takes over the
 * entries when an edit loses the focus.
 */
#include "client/core/OptionEmailPageModel.h"

#include "client/core/OptionIds.h"

using namespace option_dialog;

namespace {

constexpr DateFilterIds kDates{IDC_MAIL_DATE_FILTER, IDC_MAIL_FROM, IDC_MAIL_FROM_DATE, IDC_MAIL_TO, IDC_MAIL_TO_DATE};

} // namespace

void OptionEmailPageModel::initUI() { show(); }

void OptionEmailPageModel::show() {
    items_.setCheck(IDC_MAIL_SUBJECT_FILTER, filter_.subjectFilterOn ? 1 : 0);
    items_.setItemText(IDC_MAIL_SUBJECT, filter_.subject);
    items_.setCheck(IDC_MAIL_SENDER_FILTER, filter_.senderFilterOn ? 1 : 0);
    items_.setItemText(IDC_MAIL_SENDERS, filter_.senders);
    showDateFilter(items_, kDates, filter_.dates);
    // Comes last, because the enabling is worked out from the check boxes set above.
    enable();
}

void OptionEmailPageModel::enable() {
    items_.enableItem(IDC_MAIL_SUBJECT, items_.check(IDC_MAIL_SUBJECT_FILTER) != 0);
    items_.enableItem(IDC_MAIL_SENDERS, items_.check(IDC_MAIL_SENDER_FILTER) != 0);
    enableDateFilter(items_, kDates);
}

void OptionEmailPageModel::onCommand(std::int32_t) { enable(); }

void OptionEmailPageModel::onEditKillFocus() {
    filter_ = getFilter();
    show();
}

// The text behind an unchecked box is returned too, so switching a filter off does not lose it.
MailFilter OptionEmailPageModel::getFilter() const {
    MailFilter f;
    f.subjectFilterOn = items_.check(IDC_MAIL_SUBJECT_FILTER);
    f.subject = items_.itemText(IDC_MAIL_SUBJECT);
    f.senderFilterOn = items_.check(IDC_MAIL_SENDER_FILTER);
    f.senders = items_.itemText(IDC_MAIL_SENDERS);
    f.dates = readDateFilter(items_, kDates);
    return f;
}
