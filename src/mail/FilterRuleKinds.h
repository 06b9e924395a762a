#pragma once
// The predefined header kinds of filter rules: label and the headers each one tests.
#include "TFilterRuleItem.h"

#include <array>

namespace FilterRuleKinds {

enum class Test { None, Address, Value, Body };

struct HeaderTest {
    Test test;
    const char* header;
};

struct HeaderKind {
    const char* label;
    std::array<HeaderTest, 3> tests;
};

inline constexpr HeaderTest A(const char* h) {
    return {Test::Address, h};
}
inline constexpr HeaderTest V(const char* h) {
    return {Test::Value, h};
}
inline constexpr HeaderTest kNone{Test::None, nullptr};

inline const std::array<HeaderKind, TFilterRuleItem::kHeaderCount> kKinds = {{
    {"From:", {A("From:"), kNone, kNone}},
    {"To:", {A("To:"), kNone, kNone}},
    {"Subject:", {V("Subject:"), kNone, kNone}},
    {"Reply-To:", {A("Reply-To:"), kNone, kNone}},
    {"From, Sender, X-Sender:", {A("From:"), A("Sender:"), A("X-Sender:")}},
    {"To, Cc, Bcc:", {A("To:"), A("Cc:"), A("Bcc:")}},
    {"[body]:", {HeaderTest{Test::Body, nullptr}, kNone, kNone}},
    {"Date:", {V("Date:"), kNone, kNone}},
    {"Cc:", {A("Cc:"), kNone, kNone}},
    {"Bcc:", {A("Bcc:"), kNone, kNone}},
    {"Sender:", {A("Sender:"), kNone, kNone}},
    {"X-Sender:", {V("X-Sender:"), kNone, kNone}},
    {"Content-Type:", {V("Content-Type:"), kNone, kNone}},
    {"Message-Id:", {V("Message-Id:"), kNone, kNone}},
    {"References:", {V("References:"), kNone, kNone}},
    {"In-Reply-To:", {A("In-Reply-To:"), kNone, kNone}},
    {"Message-Id, References, In-Reply-To:", {V("Message-Id:"), V("References:"), A("In-Reply-To:")}},
    {"Disposition-Notification-To:", {A("Disposition-Notification-To:"), kNone, kNone}},
    {"Resent-From:", {A("Resent-From:"), kNone, kNone}},
    {"Resent-To:", {A("Resent-To:"), kNone, kNone}},
    {"Resent-Reply-To:", {A("Resent-Reply-To:"), kNone, kNone}},
    {"Resent-Cc:", {A("Resent-Cc:"), kNone, kNone}},
    {"Resent-Bcc:", {A("Resent-Bcc:"), kNone, kNone}},
    {"Resent-Date:", {V("Resent-Date:"), kNone, kNone}},
}};

} // namespace FilterRuleKinds
