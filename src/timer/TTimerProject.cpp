/*
 * Holds the list of scheduled items and stores it as an INI file with a Globals section and one
 * Task_ section per item. The project owns its items; GetItems and FindById hand out plain
 * pointers that are valid until the item is removed. Saving numbers the sections by position, and
 * loading reads them back in that order. What a rule itself consists of is left to the task
 * classes, through SaveTo and TBasicTask::Create.
 */
#include "TTimerProject.h"

#include "Exceptions.h"
#include "IniFile.h"
#include "StringList.h"

#include <QFile>
#include <QFileInfo>

#include <map>

#include <atomic>

namespace {
// Ids start at 1 and are not written to the file, so they hold for the running process only.
std::atomic<quint64> g_nextId{1};

const QString kGlobals = QStringLiteral("Globals");
const QString kKlx = QStringLiteral("KlxFilename");
const QString kCsv = QStringLiteral("CsvFilename");
const QString kTaskName = QStringLiteral("TaskName");
const QString kSaveType = QStringLiteral("SaveType");
const QString kEncoding = QStringLiteral("CsvFileEncoding");

QString SectionName(int i) {
    return QStringLiteral("Task_") + QString::number(i);
}
} // namespace

TTimerProjectItem::TTimerProjectItem(const QString& klxFilename, const QString& csvFilename,
                                     std::unique_ptr<TBasicTask> task, int saveType, int csvFileEncoding)
    : klxFilename_(klxFilename), csvFilename_(csvFilename), task_(std::move(task)), saveType_(saveType),
      csvFileEncoding_(csvFileEncoding), id_(g_nextId++) {}

// Copies the task too, so the two items share nothing. The copy goes through the constructor and
// gets a new id.
std::unique_ptr<TTimerProjectItem> TTimerProjectItem::Clone() const {
    return std::make_unique<TTimerProjectItem>(klxFilename_, csvFilename_, task_ ? task_->Clone() : nullptr,
                                               saveType_, csvFileEncoding_);
}

void TTimerProject::Clear() {
    items_.clear();
}

void TTimerProject::Add(std::unique_ptr<TTimerProjectItem> item) {
    items_.push_back(std::move(item));
}

void TTimerProject::Insert(int index, std::unique_ptr<TTimerProjectItem> item) {
    // An index below 0 inserts at the front, one at or past the end appends.
    const auto at = index < 0 ? items_.begin() : index >= Count() ? items_.end() : items_.begin() + index;
    items_.insert(at, std::move(item));
}

// Compares addresses, not contents, and destroys the item found; the pointer must not be used
// afterwards.
void TTimerProject::Delete(const TTimerProjectItem* item) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (it->get() == item) {
            items_.erase(it);
            return;
        }
}

void TTimerProject::DeleteAt(int index) {
    if (index >= 0 && index < Count())
        items_.erase(items_.begin() + index);
}

QList<TTimerProjectItem*> TTimerProject::GetItems() const {
    QList<TTimerProjectItem*> out;
    for (const auto& i : items_)
        out << i.get();
    return out;
}

TTimerProjectItem* TTimerProject::FindById(quint64 id) const {
    for (const auto& i : items_)
        if (i->GetId() == id)
            return i.get();
    return nullptr;
}

void TTimerProject::SaveToFile(const QString& path) const {
    // The existing file is read only to keep its encoding.
    TMemIniFile ini(path);
    // Drops the old sections; otherwise those of deleted rows would stay in the file.
    ini.Clear();
    ini.WriteInteger(kGlobals, QStringLiteral("ItemCount"), Count());
    for (int i = 0; i < Count(); ++i) {
        const TTimerProjectItem& item = *items_[size_t(i)];
        const QString s = SectionName(i);
        ini.WriteString(s, kKlx, item.GetKlxFilename());
        ini.WriteString(s, kCsv, item.GetCsvFilename());
        ini.WriteString(s, kTaskName, item.GetTask()->GetTypeName());
        ini.WriteInteger(s, kSaveType, item.GetSaveType());
        ini.WriteInteger(s, kEncoding, item.GetCsvFileEncoding());
        QStringList values;
        item.GetTask()->SaveTo(values);
        for (const QString& entry : values)
            ini.WriteString(s, Platform::NameOf(entry), Platform::ValueOf(entry));
    }
    // An empty line after each section, as the file has always been laid out.
    QStringList lines;
    for (const QString& line : ini.GetStrings()) {
        // Puts the empty line before each section header but the first; the one added after the
        // loop closes the last section.
        if (line.startsWith(QLatin1Char('[')) && !lines.isEmpty())
            lines << QString();
        lines << line;
    }
    lines << QString();
    ini.SetStrings(lines);
    ini.UpdateFile();
}

void TTimerProject::LoadFromFile(const QString& path) {
    // Comes first, so a failed load leaves the project empty and not with its former rows.
    Clear();
    if (QFileInfo::exists(path)) {
        // Opened only to report why reading fails; the contents are read through TMemIniFile
        // below.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("%1 を開けません。\n%2").arg(path, f.errorString()));
    }
    const TMemIniFile ini(path);
    const int n = ini.ReadInteger(kGlobals, QStringLiteral("ItemCount"), 0);
    // The sections that exist, in row order; a huge count costs nothing.
    std::map<int, QString> sections;
    for (const QString& name : ini.ReadSections()) {
        if (!name.startsWith(QStringLiteral("Task_"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int i = name.mid(5).toInt(&ok);
        // The name must be exactly what SectionName writes: "Task_01" parses as 1 but differs from
        // "Task_1" and is skipped. With an ItemCount of 3, only 0 to 2 count.
        if (ok && i >= 0 && i < n && SectionName(i).compare(name, Qt::CaseInsensitive) == 0)
            sections.emplace(i, name);
    }
    for (const auto& [i, s] : sections) {
        const int saveType = ini.ReadInteger(s, kSaveType, 0);
        QStringList values;
        for (const QString& entry : ini.ReadSectionValues(s)) {
            const QString name = Platform::NameOf(entry);
            if (name != kKlx && name != kCsv && name != kTaskName && !Platform::ValueOf(entry).isEmpty())
                values << entry;
        }
        auto task = TBasicTask::Create(ini.ReadString(s, kTaskName), values);
        // A section whose task cannot be created is left out and later rows move up: if Task_1
        // fails, Task_2 becomes item 1 and is saved under that number.
        if (!task)
            continue;
        // Any save type other than 1 is read as 0.
        Add(std::make_unique<TTimerProjectItem>(ini.ReadString(s, kKlx), ini.ReadString(s, kCsv),
                                                std::move(task), saveType == 1 ? 1 : 0,
                                                ini.ReadInteger(s, kEncoding, 0)));
    }
}
