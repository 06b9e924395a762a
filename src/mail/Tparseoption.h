#pragma once
// What a mail source tells every mail it creates about how to parse it.

struct TParseOption {
    // 1: a text/html part is preferred as the body; any other value: the text/plain part.
    int ParseBodyHtml = 0;

    bool operator==(const TParseOption&) const = default;
};
