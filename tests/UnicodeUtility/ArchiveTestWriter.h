/*
 * Turns a list of Member values into an archive. writeArchive takes the list through libarchive in
 * the order the library needs (format, filter, open, then header and data for each entry, close,
 * free) and writes straight to a file. lhaArchive lays out its headers itself, with putLe for the
 * number fields and crc16 for the data check, and returns the bytes for the caller to store. Entry
 * times are constants, not the clock's.
 */
#pragma once
// Builds small archives for tests: zip and tar(.gz) through libarchive's writer, LHA (stored
// members, level-0 headers) by hand, since libarchive cannot write LHA.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <cstdint>
#include <string>
#include <vector>

namespace archivetest {

// One entry to write. writeArchive reads data for File only and target for the two link kinds
// only; lhaArchive looks at neither kind nor target and stores each member as a file.
struct Member {
    enum Kind { File, Dir, Symlink, Hardlink };
    Member(std::string name, QByteArray data, Kind kind = File, std::string target = {})
        : name(std::move(name)), data(std::move(data)), kind(kind), target(std::move(target)) {}
    std::string name;
    QByteArray data;
    Kind kind = File;
    std::string target;
};

// format: "zip", "tar" or "tar.gz".
inline bool writeArchive(const QString& path, const std::string& format, const std::vector<Member>& members) {
    archive* a = archive_write_new();
    // Any name other than "zip" gives tar, so "tar.gz" is the same tar passed through the gzip
    // filter below.
    if (format == "zip")
        archive_write_set_format_zip(a);
    else
        archive_write_set_format_pax_restricted(a);
    if (format == "tar.gz")
        archive_write_add_filter_gzip(a);
    if (archive_write_open_filename(a, QFile::encodeName(path).constData()) != ARCHIVE_OK) {
        archive_write_free(a);
        return false;
    }
    for (const Member& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        archive_entry_set_mtime(e, 1700000000, 0);
        switch (m.kind) {
        case Member::File:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            // The size goes into the header, so it has to be known before the header is written.
            archive_entry_set_size(e, m.data.size());
            break;
        case Member::Dir:
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
            break;
        case Member::Symlink:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_perm(e, 0777);
            archive_entry_set_symlink(e, m.target.c_str());
            break;
        case Member::Hardlink:
            // A hard link is a regular file entry without size or data, since its contents belong
            // to the entry it names.
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_hardlink(e, m.target.c_str());
            break;
        }
        archive_write_header(a, e);
        if (m.kind == Member::File && !m.data.isEmpty())
            archive_write_data(a, m.data.constData(), m.data.size());
        archive_entry_free(e);
    }
    // Closing writes out what libarchive still holds, so its result has to be taken before the
    // free.
    const bool ok = archive_write_close(a) == ARCHIVE_OK;
    archive_write_free(a);
    return ok;
}

// CRC-16 with the reflected polynomial 0xA001, starting at 0 and with no final inversion. Empty
// data gives 0, the single byte 0x01 gives 0xC0C1.
inline std::uint16_t crc16(const QByteArray& data) {
    std::uint16_t crc = 0;
    for (char ch : data) {
        crc ^= static_cast<unsigned char>(ch);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// Lowest byte first, for a width of up to 4: the value 0x1234 with width 2 appends 34 12.
inline void putLe(QByteArray& out, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// An LHA archive of stored ("-lh0-") files with level-0 headers.
inline QByteArray lhaArchive(const std::vector<Member>& files) {
    QByteArray out;
    for (const Member& m : files) {
        QByteArray h;
        h.append("-lh0-");
        // Packed size, then original size: equal, because the data is stored as it is.
        putLe(h, static_cast<std::uint32_t>(m.data.size()), 4);
        putLe(h, static_cast<std::uint32_t>(m.data.size()), 4);
        // MS-DOS packing: years since 1980 from bit 25 (1980 + 44 = 2024), month from bit 21, day
        // from bit 16.
        putLe(h, (44u << 25) | (1u << 21) | (1u << 16), 4); // 2024-01-01 00:00
        h.append(char(0x20));                               // archive attribute
        h.append(char(0));                                  // header level 0
        h.append(static_cast<char>(m.name.size()));
        h.append(m.name.c_str(), static_cast<int>(m.name.size()));
        putLe(h, crc16(m.data), 2);
        unsigned sum = 0;
        for (char c : h)
            sum += static_cast<unsigned char>(c);
        // One byte holds the header's length without this byte and the checksum: 22 plus the
        // name's length, so a name can have at most 233 bytes. For "a.txt" it is 27.
        out.append(static_cast<char>(h.size()));
        out.append(static_cast<char>(sum & 0xFF));
        out.append(h);
        out.append(m.data);
    }
    // A header length of 0 ends the archive.
    out.append(char(0));
    return out;
}

} // namespace archivetest
