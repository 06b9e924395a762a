// Extraction of a project's parameters from a Japanese order mail, as the converter runs it for every
// mail (TMailParamConverter::Convert with the repeat flag), against references that find the same
// values with the least work: a forward scan of the lines with QString::startsWith, and the same over
// UTF-8 std::string lines. The regular-expression variant shows what compiled-once expressions cost.
#include "TMailParamConverter.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using P = TOrderedParamString;

// Sets both the number of order blocks in Body() and the number of rows that Convert and
// ReferenceQString must produce.
constexpr int kOrders = 40;

// A shop's order notice: a greeting, a block per ordered item, and a long footer.
const QStringList& Body() {
    static const QStringList body = [] {
        QStringList b;
        b << QStringLiteral("山田 太郎 様") << QString()
          << QStringLiteral("このたびは「オンラインショップ和」をご利用いただき、誠にありがとうございます。")
          << QStringLiteral("以下の内容でご注文を承りましたので、ご確認ください。") << QString()
          << QStringLiteral("━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━");
        // Ten lines per order. Quantity and price share a line, and the address takes two lines
        // between its key and the dashes, so the blocks exercise single-line, same-line and
        // multi-line values. With 6 lines before and 30 after, the mail has 436 lines.
        for (int i = 0; i < kOrders; ++i) {
            b << QStringLiteral("【注文番号】 WA-2026-%1").arg(10000 + i)
              << QStringLiteral("【ご注文日】 2026年12月%1日").arg(1 + i % 28)
              << QStringLiteral("【商品名】 有機栽培 緑茶ティーバッグ 50包入り（静岡県産） No.%1").arg(i)
              << QStringLiteral("【数量】 %1 個　【単価】 1,280 円").arg(1 + i % 5)
              << QStringLiteral("【お届け先】")
              << QStringLiteral("〒420-0853 静岡県静岡市葵区追手町%1-%2").arg(i).arg(7)
              << QStringLiteral("静岡ビル 3階 営業部 御中") << QStringLiteral("------")
              << QStringLiteral("※お届けまでに3〜5営業日ほどお時間をいただきます。") << QString();
        }
        // No footer line starts with a key, so the search that finds no further order has to run
        // through all of them.
        for (int i = 0; i < 30; ++i)
            b << QStringLiteral(
                     "本メールは送信専用です。ご不明な点はお問い合わせフォームよりご連絡ください。%1")
                     .arg(i);
        return b;
    }();
    return body;
}

// Fixes the constructor arguments that the parameters here have in common; column goes in twice,
// as the first and the third.
P Param(const QString& key, int column, bool regExp, int rowType = P::rtSingleLine) {
    return P(column, key, column, QString(), rowType, P::ptBody, regExp, false, true, 0, true, 0, false, 0,
             QString(), false, false, false, 2, false, 0, QString());
}

// Six parameters for columns 0 to 5, in the order in which their keys appear in an order block.
// Both variants must yield the same rows, or the ratio between them compares different work.
std::vector<P> Params(bool regExp) {
    std::vector<P> params;
    params.push_back(
        Param(regExp ? QStringLiteral("【注文番号】") : QStringLiteral("【注文番号】"), 0, regExp));
    params.push_back(
        Param(regExp ? QStringLiteral("【ご注文日】") : QStringLiteral("【ご注文日】"), 1, regExp));
    // The one key whose text differs: as an expression, "名?" makes that character optional, so it
    // matches 【商品名】 and also 【商品】.
    params.push_back(Param(regExp ? QStringLiteral("【商品名?】") : QStringLiteral("【商品名】"), 2, regExp));
    params.push_back(Param(regExp ? QStringLiteral("【数量】") : QStringLiteral("【数量】"), 3, regExp));
    // 【単価】 stands in the middle of the 【数量】 line, hence SetSameLine. It stays a plain key in the
    // regular-expression variant too.
    P price = Param(QStringLiteral("【単価】"), 4, false);
    price.SetSameLine(1);
    params.push_back(price);
    P address = Param(QStringLiteral("【お届け先】"), 5, regExp, P::rtMultiLine);
    address.SetStartLine(false);
    // Must match the dashes that Body() writes after each address.
    address.SetEndString(QStringLiteral("------"));
    params.push_back(address);
    return params;
}

void Convert(benchmark::State& state, bool regExp) {
    const std::vector<P> all = Params(regExp);
    // Copied once, outside the loop, so the copy is not timed; the same vector then serves every
    // iteration.
    std::vector<P> body = all;
    size_t rows = 0;
    for (auto _ : state) {
        // Both results start empty in each iteration, so rows is the count of a single pass and
        // not a running total.
        TParamValueMap values;
        TParamRows out;
        TMailParamConverter::Convert(Body(), body, all, true, values, out);
        rows = out.size();
        benchmark::DoNotOptimize(out);
    }
    // Catches a change to Body() or Params() that makes the conversion find less and so look
    // faster. A run marked this way is kept out of the ratios.
    if (rows != kOrders)
        state.SkipWithError("wrong number of rows");
    // Counts lines, not rows, as both references do, so the items per second can be compared.
    state.SetItemsProcessed(int64_t(state.iterations()) * Body().size());
}

// The same rows by hand: each key found by a forward scan, the value trimmed, the address lines joined.
void ReferenceQString(benchmark::State& state) {
    const QStringList keys{QStringLiteral("【注文番号】"), QStringLiteral("【ご注文日】"),
                           QStringLiteral("【商品名】"), QStringLiteral("【数量】")};
    const QString price = QStringLiteral("【単価】"), address = QStringLiteral("【お届け先】"),
                  end = QStringLiteral("------");
    const QStringList& lines = Body();
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<std::vector<QString>> out;
        // The next line to look at. It only moves forward: each key is searched for below the line
        // where the previous one was found, which keeps the values of one order in one row.
        qsizetype at = 0;
        for (;;) {
            std::vector<QString> row;
            bool found = false;
            for (const QString& key : keys) {
                qsizetype i = at;
                while (i < lines.size() && !lines[i].startsWith(key))
                    ++i;
                // A missing key gives an empty cell and leaves the position alone, so the next key
                // can still be found.
                if (i == lines.size()) {
                    row.emplace_back();
                    continue;
                }
                found = true;
                at = i + 1;
                QString rest = lines[i].mid(key.size());
                if (key == keys.back()) {
                    const qsizetype p = rest.lastIndexOf(price);
                    row.push_back(rest.left(p).trimmed());
                    row.push_back(rest.mid(p + price.size()).trimmed());
                } else {
                    row.push_back(rest.trimmed());
                }
            }
            qsizetype i = at;
            while (i < lines.size() && !lines[i].startsWith(address))
                ++i;
            QString value;
            if (i < lines.size()) {
                found = true;
                // Starts below the key line and stops at the dashes, which are not part of the
                // value. The CR LF after the last address line goes away in trimmed.
                for (++i; i < lines.size() && !lines[i].contains(end); ++i)
                    value += lines[i] + QStringLiteral("\r\n");
                at = i + 1;
            }
            row.push_back(value.trimmed());
            // Pass 41 finds neither a key nor an address in the 32 lines left after the last
            // dashes; its row of empty cells is dropped, which leaves 40 rows.
            if (!found)
                break;
            out.push_back(std::move(row));
        }
        rows = out.size();
        benchmark::DoNotOptimize(out);
    }
    if (rows != kOrders)
        state.SkipWithError("wrong number of rows");
    state.SetItemsProcessed(int64_t(state.iterations()) * lines.size());
}

// The forward scan alone over UTF-8 std::string lines: the floor of any search of these keys.
void ReferenceStdString(benchmark::State& state) {
    // Converted before the timed loop, so only the search and the copying of values are measured.
    std::vector<std::string> lines;
    for (const QString& l : Body())
        lines.push_back(l.toStdString());
    const std::vector<std::string> keys{
        QStringLiteral("【注文番号】").toStdString(), QStringLiteral("【ご注文日】").toStdString(),
        QStringLiteral("【商品名】").toStdString(), QStringLiteral("【数量】").toStdString(),
        QStringLiteral("【お届け先】").toStdString()};
    for (auto _ : state) {
        size_t at = 0, hits = 0;
        // Ends after a pass without a hit. Five keys in 40 orders give 200 hits; the price has no
        // search of its own here.
        for (bool found = true; found;) {
            found = false;
            for (const std::string& key : keys) {
                size_t i = at;
                // substr shortens itself to the line's length, so lines shorter than the key, even
                // empty ones, simply compare unequal.
                while (i < lines.size() && std::string_view(lines[i]).substr(0, key.size()) != key)
                    ++i;
                if (i < lines.size()) {
                    found = true;
                    at = i + 1;
                    ++hits;
                    // With a std::string as first argument the second is a start position, so this
                    // copies the rest of the line after the key, untrimmed.
                    benchmark::DoNotOptimize(std::string(lines[i], key.size()));
                }
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * lines.size());
}

// BENCHMARK registers a function that takes only the state, so this and the next one fix the
// regExp flag. The function names are the strings main looks up.
void BM_Convert_PlainKeys(benchmark::State& s) {
    Convert(s, false);
}
void BM_Convert_RegexKeys(benchmark::State& s) {
    Convert(s, true);
}
void BM_Reference_QString(benchmark::State& s) {
    ReferenceQString(s);
}
void BM_Reference_StdString(benchmark::State& s) {
    ReferenceStdString(s);
}

// No benchmark here sets a unit, so all times come in the same default one and can be divided
// directly.
BENCHMARK(BM_Convert_PlainKeys);
BENCHMARK(BM_Convert_RegexKeys);
BENCHMARK(BM_Reference_QString);
BENCHMARK(BM_Reference_StdString);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.times;
    const auto ratio = [&](const char* a, const char* b) {
        // Prints nothing when a filter or an error has left either name without a time; testing
        // first also keeps operator[] from adding zero entries.
        if (t.count(a) && t.count(b))
            std::printf("%-24s / %-24s = %.2f\n", a, b, t[a] / t[b]);
    };
    // The first two show how far the converter is from the hand-written scans, the third what
    // regular expressions cost over plain keys. 2.00 means twice the time.
    ratio("BM_Convert_PlainKeys", "BM_Reference_QString");
    ratio("BM_Convert_PlainKeys", "BM_Reference_StdString");
    ratio("BM_Convert_RegexKeys", "BM_Convert_PlainKeys");
    benchmark::Shutdown();
    return 0;
}
