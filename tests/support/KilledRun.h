#pragma once
// What a run of a project leaves when it is killed outright once its CSV is complete and before its
// after-tasks: the CSV with the rows, the mails where they were, and the record of what was left to
// do, which no live process holds.
#include "CSV.h"
#include "TCSVConvertResult.h"
#include "TCSVConverter.h"
#include "TCSVConverterMaker.h"
#include "TRunRecord.h"
#include "TSettingFile.h"

#include <gtest/gtest.h>

inline void LeaveARunKilledAfterItsSave(const QString& projectPath, const QString& csv) {
    TSettingFile project;
    project.Load(projectPath);
    const auto converter = TCSVConverterMaker::CreateProjectConverter(project, projectPath, {});
    TCSVConvertResult table;
    const std::vector<QString> names = converter->GetParamNames();
    table.SetColumnCount(int(names.size()));
    table.SetHeader(names);
    for (converter->First(); !converter->IsEnd(); converter->Next())
        table.AddRows(converter->ConvertMail());
    TRunRecord record(projectPath);
    record.SetAfterTasks(converter->PlanAfterTasks());
    Csv::TCsvSaveFile writer(csv, QStringLiteral("\n"), 65001);
    writer.SetRunRecord(&record);
    ASSERT_TRUE(table.SaveCsv(writer, false, false)) << writer.GetErrorString().toStdString();
    ASSERT_TRUE(record.IsCommitted());
    // The process ends here: the record stays for the next run.
}
