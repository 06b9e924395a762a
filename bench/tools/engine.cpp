// The whole conversion of a project through the engine, as an unattended run does it but without
// the program around it: load the project, build the converter, convert every mail, save the CSV
// (ANSI code page, LF inside cells, header row). bench/run times it beside keltramain -a, so the
// engine's share of an end-to-end run is known, and before the program exists.
//
// It also prints what the result table's rows cost in heap memory per byte of the CSV written.
//
// Usage: bench_engine PROJECT.KLX OUT.csv
#include "CSV.h"
#include "TCSVConvertResult.h"
#include "TCSVConverter.h"
#include "TCSVConverterMaker.h"
#include "TSettingFile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <malloc.h>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// Bytes of heap in use, mapped blocks included.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROJECT.KLX OUT.csv\n", argv[0]);
        return 2;
    }
    try {
        TSettingFile project;
        project.Load(QString::fromLocal8Bit(argv[1]));
        TCSVConverterMaker maker;
        maker.SetParams(project.Params());
        maker.SetSource(project.MailType, project.MailDirectory);
        if (TLoadMailCondition* condition = project.GetLoadCondition())
            maker.SetLoadMailCondition(*condition);
        maker.SetParamRepeat(project.ParamRepeat);
        maker.SetSortInfos(project.SortInfos);
        maker.SetWithInlineText(project.WithInlineText);
        maker.ParseBodyHtml = project.ParseBodyHtml;
        maker.Validate(true);
        std::unique_ptr<TCSVConverter> converter = maker.CreateConverter();

        auto table = std::make_unique<TCSVConvertResult>();
        TCSVConvertResult& result = *table;
        result.SetHeader(converter->GetParamNames());
        result.SetColumnCount(int(converter->GetParamNames().size()));
        long failed = 0;
        for (converter->First(); !converter->IsEnd(); converter->Next()) {
            try {
                result.AddRows(converter->ConvertMail());
            } catch (const std::exception&) {
                ++failed;
            }
        }
        if (!converter->GetSortInfos().empty())
            result.Sort(converter->GetSortInfos());
        Csv::TCsvSaveFile writer(QString::fromLocal8Bit(argv[2]), QStringLiteral("\n"), 0);
        if (!result.SaveCsv(writer, true, true)) {
            std::fprintf(stderr, "bench_engine: cannot write %s\n", argv[2]);
            return 1;
        }
        std::printf("rows=%d failed=%ld\n", result.GetRowCount(), failed);
        // What the table holds is what freeing it gives back.
        const size_t withTable = HeapInUse();
        table.reset();
        const double tableBytes = double(withTable - HeapInUse());
        const double csvBytes = double(QFileInfo(QString::fromLocal8Bit(argv[2])).size());
        std::printf("table=%.0f bytes, %.2f per CSV byte\n", tableBytes,
                    csvBytes > 0 ? tableBytes / csvBytes : 0.0);
        return failed ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_engine: %s\n", e.what());
        return 1;
    }
}
