/*
 * Decides from a message's header whether it passes a list of conditions, such as a regular
 * expression on its subject.
 */
#include "MailReceiver.h"
#include "TMail.h"

TConditionSubjectMatchRegex::TConditionSubjectMatchRegex(const QString& pattern,
                                                         QRegularExpression::PatternOptions options)
    : regex_(pattern, options) {}

bool TConditionSubjectMatchRegex::IsMatched(const TMail& msg) const {
    return IsMatched(msg.GetHeaderValue(QStringLiteral("SUBJECT:")));
}

// An invalid pattern matches nothing, so in a list it turns every message down.
bool TConditionSubjectMatchRegex::IsMatched(const QString& subject) const {
    return regex_.isValid() && regex_.match(subject).hasMatch();
}

void TConditionToReceiveEmailList::Add(std::shared_ptr<IConditionToReceiveEmail> condition) {
    conditions_.push_back(std::move(condition));
}

void TConditionToReceiveEmailList::Clear() {
    conditions_.clear();
}

bool TConditionToReceiveEmailList::IsMatched(const TMail& msg) const {
    for (const auto& c : conditions_) {
        // A null entry, which Add accepts, is passed over; the first condition that fails ends the
        // loop.
        if (c && !c->IsMatched(msg))
            return false;
    }
    return true;
}

std::shared_ptr<IConditionToReceiveEmailList> CreateConditionToReceiveEmailList() {
    return std::make_shared<TConditionToReceiveEmailList>();
}
