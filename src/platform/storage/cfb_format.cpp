/*
 * Converts between a compound file's bytes, a sequence of fixed-size sectors linked through an
 * allocation table, and an in-memory tree of CfbEntry storages and streams. Parsing runs through
 * one Parser in a fixed order: header, allocation table, mini allocation table, directory, then
 * the tree walk. Each step reads state the earlier ones filled: sector size, claimed flags,
 * tables, the mini stream and the raw directory entries. The first failure stops the chain and its
 * reason is kept. Writing numbers the entries breadth first, packs small streams into the mini
 * stream, sizes the allocation table by iteration and lays every part out as one contiguous chain
 * in a single buffer.
 */
#include "platform/storage/cfb_format.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>

namespace tessaly::storage {

namespace {

// Highest value that can still be a real sector index; values above it are markers, and readHeader
// rejects files with more sectors than this.
constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
// Marks unused allocation table entries; the allocation table index walk also treats it as an
// early end.
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
// Same bit pattern as kFreeSect, but used for absent left, right and child links between directory
// entries.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// Streams shorter than this many bytes live in the mini stream; readHeader requires the header to
// carry exactly this value.
constexpr std::uint32_t kMiniCutoff = 4096;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kDirEntrySize = 128;
// Allocation table sector indices held in the header itself, 4 bytes each from offset 76, which
// fills the header up to byte 512.
constexpr int kHeaderDifatCount = 109;
// Deepest storage nesting buildTree accepts before failing.
constexpr int kMaxNesting = 64;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Little-endian: the first byte is least significant, so bytes FE FF read as 0xFFFE. Going through
// unsigned char keeps bytes of 0x80 and above from sign-extending.
std::uint16_t rd16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(u[0] | (u[1] << 8));
}

std::uint32_t rd32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | (std::uint32_t(u[1]) << 8) | (std::uint32_t(u[2]) << 16)
        | (std::uint32_t(u[3]) << 24);
}

std::uint64_t rd64(const char* p)
{
    return std::uint64_t(rd32(p)) | (std::uint64_t(rd32(p + 4)) << 32);
}

// The writers mirror the readers byte for byte, least significant first.
void wr16(char* p, std::uint16_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

void wr32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

void wr64(char* p, std::uint64_t v)
{
    wr32(p, std::uint32_t(v));
    wr32(p + 4, std::uint32_t(v >> 32));
}

// A decoded directory entry; type is 0 for an unused slot, 1 storage, 2 stream, 5 root, as
// buildTree and fillEntry test it.
struct DirRecord {
    QString name;
    std::uint8_t type = 0;
    std::uint32_t left = kNoStream;
    std::uint32_t right = kNoStream;
    std::uint32_t child = kNoStream;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
};

// Reads sectors of one file; every sector may belong to one chain only, which stops loops and
// streams that share sectors (and so bounds the memory a hostile file can make us use).
class Parser {
public:
    // Holds only a reference to the input, so the array must outlive the Parser; parseCompoundFile
    // keeps both on one stack frame.
    explicit Parser(const QByteArray& bytes) : m_bytes(bytes) {}

    bool parse(CfbEntry& root, QString& error);

private:
    // Keeps the first reason only, so when callers return false up the chain the message still
    // names the earliest cause.
    bool fail(const QString& reason)
    {
        if (m_error.isEmpty())
            m_error = reason;
        return false;
    }

    // Sector i starts one sector past the header, at (i + 1) × sectorSize, so sector 0 of a
    // 512-byte file is at byte 512. Every caller claims the index first, and the padded m_data
    // keeps the read in bounds.
    const char* sector(std::uint32_t index) const
    {
        return m_data.constData() + qsizetype(index + 1) * m_sectorSize;
    }

    // One claimed flag per sector, shared by every chain, so no two chains share a sector and a
    // looping chain fails on its repeated index. This also means the bytes gathered can never
    // exceed the file.
    bool claim(std::uint32_t index, const char* what)
    {
        if (index >= m_sectorCount)
            return fail(QStringLiteral("%1 refers to sector %2 beyond the end of the file")
                            .arg(QLatin1String(what))
                            .arg(index));
        if (m_claimed[index])
            return fail(QStringLiteral("%1 uses sector %2 twice (a loop in the sector chain)")
                            .arg(QLatin1String(what))
                            .arg(index));
        m_claimed[index] = true;
        return true;
    }

    // Follows a chain to its end; `maxSectors` of 0 means up to the end marker.
    bool readChain(std::uint32_t start, const char* what, QByteArray& out, std::uint64_t byteCount,
                   bool toEnd)
    {
        // To-end reads allow up to every sector and ignore byteCount. Sized reads need byteCount
        // rounded up to sectors, for example 5000 bytes at 512 per sector gives 10, and the result
        // is cut back to 5000 at the end.
        out.clear();
        std::uint64_t needed = toEnd ? m_sectorCount : (byteCount + m_sectorSize - 1) / m_sectorSize;
        if (!toEnd && needed > m_sectorCount)
            return fail(QStringLiteral("%1 is larger than the file").arg(QLatin1String(what)));
        std::uint32_t current = start;
        std::uint64_t taken = 0;
        while (taken < needed) {
            // An early end marker is an error only for sized reads; to-end reads simply stop
            // there.
            if (current == kEndOfChain) {
                if (toEnd)
                    break;
                return fail(QStringLiteral("%1 ends before its size").arg(QLatin1String(what)));
            }
            if (!claim(current, what))
                return false;
            out.append(sector(current), m_sectorSize);
            ++taken;
            // The table can have fewer entries than there are sectors, so the link is
            // bounds-checked before it is followed.
            if (current >= m_fat.size())
                return fail(QStringLiteral("%1 leaves the allocation table").arg(QLatin1String(what)));
            current = m_fat[current];
        }
        // Only reachable when the chain took every sector of the file and still points on, which
        // cannot be a proper chain.
        if (toEnd && taken == needed && current != kEndOfChain)
            return fail(QStringLiteral("%1 has no end").arg(QLatin1String(what)));
        if (!toEnd)
            out.truncate(qsizetype(byteCount));
        return true;
    }

    // Same walk over 64-byte mini sectors inside m_miniStream, linked by m_miniFat, with its own
    // claimed flags. A 100-byte stream takes 2 mini sectors, 128 bytes, cut back to 100. It needs
    // buildTree to have filled m_miniStream and m_miniClaimed first.
    bool readMiniChain(std::uint32_t start, std::uint64_t byteCount, QByteArray& out)
    {
        out.clear();
        const std::uint64_t miniCount = std::uint64_t(m_miniStream.size()) / kMiniSectorSize;
        const std::uint64_t needed = (byteCount + kMiniSectorSize - 1) / kMiniSectorSize;
        // Checked before looping, so a huge declared size fails without any allocation.
        if (needed > miniCount)
            return fail(QStringLiteral("a small stream is larger than the mini stream"));
        std::uint32_t current = start;
        for (std::uint64_t taken = 0; taken < needed; ++taken) {
            if (current >= miniCount || current >= m_miniFat.size())
                return fail(QStringLiteral("a small stream refers to mini sector %1 out of range")
                                .arg(current));
            if (m_miniClaimed[current])
                return fail(QStringLiteral("a small stream uses mini sector %1 twice").arg(current));
            m_miniClaimed[current] = true;
            out.append(m_miniStream.constData() + qsizetype(current) * kMiniSectorSize,
                       kMiniSectorSize);
            current = m_miniFat[current];
        }
        out.truncate(qsizetype(byteCount));
        return true;
    }

    bool readHeader();
    bool readFat();
    bool readDirectory();
    bool buildTree(CfbEntry& root);
    bool fillEntry(const DirRecord& record, std::uint32_t index, CfbEntry& entry);

    const QByteArray& m_bytes;
    // Copy of the input, padded with zeros to a whole number of sectors by readHeader.
    QByteArray m_data;
    QString m_error;
    // These three defaults are replaced by readHeader before any sector is read.
    std::uint32_t m_sectorSize = 512;
    std::uint32_t m_sectorCount = 0;
    int m_majorVersion = 3;
    std::vector<bool> m_claimed;
    std::vector<bool> m_miniClaimed;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    QByteArray m_miniStream;
    std::vector<DirRecord> m_dir;
    // The full 128-byte entries, kept for the class id, state bits and times that fillEntry and
    // buildTree copy out.
    std::vector<QByteArray> m_dirRaw;
};

// The 512-byte minimum covers every header field read here. Version 3 must use 512-byte sectors
// (shift 9) and version 4 4096-byte sectors (shift 12).
bool Parser::readHeader()
{
    if (m_bytes.size() < 512)
        return fail(QStringLiteral("the file is too short to be a compound file"));
    const char* h = m_bytes.constData();
    if (std::memcmp(h, kSignature, 8) != 0)
        return fail(QStringLiteral("the file is not a compound file"));
    m_majorVersion = rd16(h + 26);
    const std::uint16_t byteOrder = rd16(h + 28);
    const std::uint16_t sectorShift = rd16(h + 30);
    const std::uint16_t miniShift = rd16(h + 32);
    if (byteOrder != 0xFFFE)
        return fail(QStringLiteral("the compound file has an unknown byte order"));
    if (!((m_majorVersion == 3 && sectorShift == 9) || (m_majorVersion == 4 && sectorShift == 12)))
        return fail(QStringLiteral("the compound file version %1 is not supported").arg(m_majorVersion));
    if (miniShift != 6)
        return fail(QStringLiteral("the compound file has an unsupported mini sector size"));
    if (rd32(h + 56) != kMiniCutoff)
        return fail(QStringLiteral("the compound file has an unsupported mini stream cutoff"));
    // The header occupies one whole sector and the rest is counted in sectors, rounding up. A
    // version 4 file of 10000 bytes has a body of 5904 bytes, which makes 2 sectors.
    m_sectorSize = 1u << sectorShift;
    if (std::uint64_t(m_bytes.size()) < m_sectorSize)
        return fail(QStringLiteral("the file is too short to be a compound file"));
    const std::uint64_t body = std::uint64_t(m_bytes.size()) - m_sectorSize;
    const std::uint64_t count = (body + m_sectorSize - 1) / m_sectorSize;
    if (count > kMaxRegSect)
        return fail(QStringLiteral("the file is too large"));
    m_sectorCount = std::uint32_t(count);
    // A last sector cut short reads as if padded with zeros.
    m_data = m_bytes;
    m_data.resize(qsizetype(m_sectorSize) * (m_sectorCount + 1), '\0');
    // From here on, every sector read has to go through claim.
    m_claimed.assign(m_sectorCount, false);
    return true;
}

// Gathers the allocation table's sector list: first the header's 109 slots, then a chain of index
// sectors. Each index sector holds sectorSize/4 − 1 entries plus a next link in its last slot,
// which is 127 entries for 512-byte sectors.
bool Parser::readFat()
{
    const char* h = m_data.constData();
    const std::uint32_t fatCount = rd32(h + 44);
    const std::uint32_t firstDifat = rd32(h + 68);
    // A count above the sector count is rejected before it is used to reserve memory.
    if (fatCount > m_sectorCount)
        return fail(QStringLiteral("the allocation table is larger than the file"));
    std::vector<std::uint32_t> fatSectors;
    fatSectors.reserve(fatCount);
    for (int i = 0; i < kHeaderDifatCount && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(rd32(h + 76 + 4 * i));
    const std::uint32_t perDifat = m_sectorSize / 4 - 1;
    std::uint32_t difat = firstDifat;
    while (fatSectors.size() < fatCount) {
        // The index chain ran out before listing all fatCount sectors.
        if (difat == kEndOfChain || difat == kFreeSect)
            return fail(QStringLiteral("the allocation table index ends early"));
        if (!claim(difat, "the allocation table index"))
            return false;
        const char* s = sector(difat);
        for (std::uint32_t i = 0; i < perDifat && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(rd32(s + 4 * i));
        difat = rd32(s + 4 * perDifat);
    }
    // Each table sector holds sectorSize/4 entries, 128 for 512-byte sectors; the check above
    // bounds this reserve by the file size.
    m_fat.reserve(std::size_t(fatCount) * (m_sectorSize / 4));
    for (std::uint32_t fs : fatSectors) {
        // Claiming the table's own sectors stops any later chain from reading them as data.
        if (!claim(fs, "the allocation table"))
            return false;
        const char* s = sector(fs);
        for (std::uint32_t i = 0; i < m_sectorSize / 4; ++i)
            m_fat.push_back(rd32(s + 4 * i));
    }
    return true;
}

// Reads the directory chain to its end marker and decodes every whole 128-byte slot; leftover
// bytes are dropped by the division.
bool Parser::readDirectory()
{
    const char* h = m_data.constData();
    QByteArray dir;
    if (!readChain(rd32(h + 48), "the directory", dir, 0, true))
        return false;
    const std::size_t count = std::size_t(dir.size()) / kDirEntrySize;
    if (count == 0)
        return fail(QStringLiteral("the compound file has no directory"));
    m_dir.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char* e = dir.constData() + i * kDirEntrySize;
        DirRecord& r = m_dir[i];
        r.type = std::uint8_t(e[66]);
        r.left = rd32(e + 68);
        r.right = rd32(e + 72);
        r.child = rd32(e + 76);
        r.start = rd32(e + 116);
        r.size = rd64(e + 120);
        // Version 3 sizes use only the low 32 bits, so the high half is masked off.
        if (m_majorVersion == 3)
            r.size &= 0xFFFFFFFFu;
        // Unused slots stay in m_dir with an empty name so indices still match the links.
        if (r.type == 0)
            continue;
        // The length counts bytes including the terminating null, so 64 bytes allows 31 units plus
        // the null.
        const std::uint16_t nameBytes = rd16(e + 64);
        if (nameBytes > 64 || nameBytes % 2 != 0)
            return fail(QStringLiteral("a directory entry has a malformed name"));
        // A length of 10 bytes gives 4 units; decoding also stops at the first null unit.
        const int units = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
        QString name;
        for (int k = 0; k < units; ++k) {
            const QChar c(rd16(e + 2 * k));
            if (c.isNull())
                break;
            name.append(c);
        }
        r.name = name;
    }
    m_dirRaw.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        m_dirRaw.push_back(dir.mid(qsizetype(i * kDirEntrySize), kDirEntrySize));
    return true;
}

// Copies metadata from the raw entry. A storage stops there. A stream of size 0 reads no chain, so
// its start is not checked. Smaller streams come from the mini stream, larger ones from regular
// sectors.
bool Parser::fillEntry(const DirRecord& record, std::uint32_t index, CfbEntry& entry)
{
    const QByteArray& raw = m_dirRaw[index];
    entry.name = record.name;
    entry.clsid = raw.mid(80, 16);
    entry.stateBits = rd32(raw.constData() + 96);
    entry.created = rd64(raw.constData() + 100);
    entry.modified = rd64(raw.constData() + 108);
    if (record.type == 1) {
        entry.type = CfbEntry::Type::Storage;
        return true;
    }
    entry.type = CfbEntry::Type::Stream;
    if (record.size == 0)
        return true;
    if (record.size < kMiniCutoff)
        return readMiniChain(record.start, record.size, entry.data);
    // Rejects sizes beyond the whole file or beyond what a QByteArray index can hold before any
    // chain is followed.
    if (record.size > std::uint64_t(m_sectorCount) * m_sectorSize || record.size > 0x7FFFFFF0u)
        return fail(QStringLiteral("the stream \"%1\" is larger than the file").arg(record.name));
    return readChain(record.start, "a stream", entry.data, record.size, false);
}

// Entry 0 must be the root. Its chain is the mini stream, which must be loaded before the first
// fillEntry can read a small stream.
bool Parser::buildTree(CfbEntry& root)
{
    const DirRecord& rootRecord = m_dir[0];
    if (rootRecord.type != 5)
        return fail(QStringLiteral("the compound file has no root entry"));
    root = CfbEntry{};
    root.type = CfbEntry::Type::Root;
    root.name = rootRecord.name;
    root.clsid = m_dirRaw[0].mid(80, 16);
    root.stateBits = rd32(m_dirRaw[0].constData() + 96);

    // The mini stream lives in the root's chain; small streams are read out of it.
    if (rootRecord.size > 0) {
        if (rootRecord.size > std::uint64_t(m_sectorCount) * m_sectorSize)
            return fail(QStringLiteral("the mini stream is larger than the file"));
        if (!readChain(rootRecord.start, "the mini stream", m_miniStream, rootRecord.size, false))
            return false;
    }
    // With no mini stream this is empty, so any small stream then fails as out of range.
    m_miniClaimed.assign(std::size_t(m_miniStream.size()) / kMiniSectorSize, false);

    // Shared across all storages, so an entry can belong to only one parent, and only once.
    std::vector<bool> visited(m_dir.size(), false);
    visited[0] = true;
    struct Work {
        std::uint32_t storage;
        CfbEntry* entry;
        int depth;
    };
    // Breadth-first queue of storages. Each Work keeps a pointer into its parent's children
    // vector, which is resized once before any pointer into it is taken, so the pointers stay
    // valid.
    std::deque<Work> work{{0, &root, 0}};
    while (!work.empty()) {
        Work w = work.front();
        work.pop_front();
        if (w.depth > kMaxNesting)
            return fail(QStringLiteral("storages are nested too deeply"));
        std::vector<std::uint32_t> members;
        std::vector<std::uint32_t> stack;
        if (m_dir[w.storage].child != kNoStream)
            stack.push_back(m_dir[w.storage].child);
        // An explicit stack walks this storage's sibling tree through left and right links. Child
        // links are not followed here; each member storage starts its own walk when it is
        // dequeued.
        while (!stack.empty()) {
            const std::uint32_t id = stack.back();
            stack.pop_back();
            if (id >= m_dir.size())
                return fail(QStringLiteral("a directory entry refers to entry %1 out of range").arg(id));
            if (visited[id])
                return fail(QStringLiteral("the directory has a cycle at entry %1").arg(id));
            visited[id] = true;
            const DirRecord& r = m_dir[id];
            // A link to the root or to an unused slot fails here.
            if (r.type != 1 && r.type != 2)
                return fail(QStringLiteral("the directory refers to an unused entry %1").arg(id));
            members.push_back(id);
            if (r.left != kNoStream)
                stack.push_back(r.left);
            if (r.right != kNoStream)
                stack.push_back(r.right);
        }
        // Children are ordered by the format's name order, whatever shape the stored tree has.
        std::sort(members.begin(), members.end(), [this](std::uint32_t a, std::uint32_t b) {
            return cfbCompareNames(m_dir[a].name, m_dir[b].name) < 0;
        });
        w.entry->children.resize(members.size());
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (!fillEntry(m_dir[members[i]], members[i], w.entry->children[i]))
                return false;
        }
        // Storages are queued only after every sibling is filled, so each pointer taken here
        // refers to a finished element.
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (m_dir[members[i]].type == 1)
                work.push_back({members[i], &w.entry->children[i], w.depth + 1});
        }
    }
    return true;
}

// The && chain fixes the step order and stops at the first failure. On failure the root is reset,
// so the caller never sees a partial tree.
bool Parser::parse(CfbEntry& root, QString& error)
{
    const bool ok = readHeader() && readFat() && [this] {
        // The mini allocation table is a plain chain of regular sectors.
        QByteArray table;
        if (!readChain(rd32(m_data.constData() + 60), "the mini allocation table", table, 0, true))
            return false;
        // Four bytes per entry; a trailing partial entry is ignored.
        m_miniFat.resize(std::size_t(table.size()) / 4);
        for (std::size_t i = 0; i < m_miniFat.size(); ++i)
            m_miniFat[i] = rd32(table.constData() + 4 * i);
        return true;
    }() && readDirectory() && buildTree(root);
    if (!ok) {
        error = m_error.isEmpty() ? QStringLiteral("the compound file is damaged") : m_error;
        root = CfbEntry{};
    }
    return ok;
}

// ---- writing ----------------------------------------------------------------------------------

struct FlatEntry {
    const CfbEntry* entry;
    std::uint32_t left = kNoStream;
    std::uint32_t right = kNoStream;
    std::uint32_t child = kNoStream;
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = 0;
};

std::uint32_t balancedTree(std::vector<FlatEntry>& flat, const std::vector<std::uint32_t>& ids,
                           int lo, int hi)
{
    if (lo > hi)
        return kNoStream;
    const int mid = (lo + hi) / 2;
    const std::uint32_t id = ids[std::size_t(mid)];
    flat[id].left = balancedTree(flat, ids, lo, mid - 1);
    flat[id].right = balancedTree(flat, ids, mid + 1, hi);
    return id;
}

} // namespace

// Length is counted in UTF-16 units.
QString cfbNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("the name is empty");
    if (name.size() > 31)
        return QStringLiteral("the name is longer than 31 characters");
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return QStringLiteral("the name contains the character '%1'").arg(c);
    }
    return QString();
}

// Length is compared first, so "B" sorts before "AA". Equal lengths are compared unit by unit
// after upper-casing each unit, so "abc" and "ABC" compare equal and return 0.
int cfbCompareNames(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].toUpper().unicode();
        const char16_t y = b[i].toUpper().unicode();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool parseCompoundFile(const QByteArray& bytes, CfbEntry& root, QString& error)
{
    Parser parser(bytes);
    return parser.parse(root, error);
}

// Always writes version 3 with 512-byte sectors. Sectors are laid out in order: allocation table,
// table index, directory, mini allocation table, mini stream, then each large stream, every part
// as one contiguous chain.
QByteArray writeCompoundFile(const CfbEntry& root)
{
    constexpr std::uint32_t ss = 512;
    constexpr std::uint32_t perSector = ss / 4;

    // Number the entries breadth first; each storage's members form a balanced tree.
    std::vector<FlatEntry> flat{{&root}};
    // flat grows while this loop runs, so each appended member is visited in turn. That gives
    // breadth-first numbering with the root at 0. Streams and empty storages keep child =
    // kNoStream.
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const CfbEntry* e = flat[i].entry;
        if (e->type == CfbEntry::Type::Stream || e->children.empty())
            continue;
        std::vector<const CfbEntry*> members;
        for (const CfbEntry& c : e->children)
            members.push_back(&c);
        // stable_sort keeps the input order of names that compare equal.
        std::stable_sort(members.begin(), members.end(), [](const CfbEntry* a, const CfbEntry* b) {
            return cfbCompareNames(a->name, b->name) < 0;
        });
        std::vector<std::uint32_t> ids;
        for (const CfbEntry* m : members) {
            ids.push_back(std::uint32_t(flat.size()));
            flat.push_back({m});
        }
        flat[i].child = balancedTree(flat, ids, 0, int(ids.size()) - 1);
    }

    // Small streams go to the mini stream, the others to sectors of their own.
    QByteArray miniStream;
    std::vector<std::uint32_t> miniFat;
    std::vector<std::size_t> bigStreams;
    std::uint64_t bigSectors = 0;
    // Starts at 1 because the root is never a stream; any data on the root is not written.
    for (std::size_t i = 1; i < flat.size(); ++i) {
        const CfbEntry* e = flat[i].entry;
        if (e->type != CfbEntry::Type::Stream)
            continue;
        const std::uint64_t size = std::uint64_t(e->data.size());
        flat[i].size = size;
        if (size == 0)
            continue;
        // Each small stream gets consecutive mini sectors padded to 64 bytes. A 100-byte stream
        // starting at mini sector 3 takes sectors 3 and 4, with miniFat[3] = 4 and miniFat[4] =
        // end of chain.
        if (size < kMiniCutoff) {
            const std::uint32_t first = std::uint32_t(miniFat.size());
            const std::uint32_t count = std::uint32_t((size + kMiniSectorSize - 1) / kMiniSectorSize);
            for (std::uint32_t k = 0; k < count; ++k)
                miniFat.push_back(k + 1 < count ? first + k + 1 : kEndOfChain);
            miniStream.append(e->data);
            miniStream.append(QByteArray(qsizetype(count) * kMiniSectorSize - e->data.size(), '\0'));
            flat[i].start = first;
        } else {
            bigStreams.push_back(i);
            bigSectors += (size + ss - 1) / ss;
        }
    }

    // Four 128-byte entries fit in each 512-byte sector.
    const std::uint32_t dirSectors = std::uint32_t((flat.size() + 3) / 4);
    const std::uint32_t miniFatSectors = std::uint32_t((miniFat.size() + perSector - 1) / perSector);
    const std::uint32_t miniStreamSectors = std::uint32_t((miniStream.size() + ss - 1) / ss);
    const std::uint64_t dataSectors = dirSectors + miniFatSectors + miniStreamSectors + bigSectors;
    // Finds the smallest table size whose entries cover every sector, including the table and
    // index sectors themselves. Index sectors are needed only past 109 table sectors, at 127 per
    // sector. With 300 data sectors: 1 table sector gives 128 < 301, 2 gives 256 < 302, and 3
    // gives 384 ≥ 303, so 3.
    std::uint32_t fatSectors = 1;
    std::uint32_t difatSectors = 0;
    for (;;) {
        difatSectors = fatSectors > kHeaderDifatCount
            ? (fatSectors - kHeaderDifatCount + perSector - 2) / (perSector - 1)
            : 0;
        if (std::uint64_t(fatSectors) * perSector >= dataSectors + fatSectors + difatSectors)
            break;
        ++fatSectors;
    }
    const std::uint64_t total = fatSectors + difatSectors + dataSectors;

    // Table sectors take indices from 0, then the index sectors, then allocate hands out chains in
    // call order; untouched entries stay free.
    std::vector<std::uint32_t> fat(std::size_t(fatSectors) * perSector, kFreeSect);
    std::uint32_t next = 0;
    for (std::uint32_t i = 0; i < fatSectors; ++i)
        fat[next++] = kFatSect;
    const std::uint32_t firstDifat = difatSectors ? next : kEndOfChain;
    for (std::uint32_t i = 0; i < difatSectors; ++i)
        fat[next++] = kDifSect;
    // Returns the end marker for a count of zero, so an empty part gets that as its start.
    auto allocate = [&](std::uint32_t count) {
        if (count == 0)
            return kEndOfChain;
        const std::uint32_t first = next;
        for (std::uint32_t k = 0; k < count; ++k, ++next)
            fat[next] = k + 1 < count ? next + 1 : kEndOfChain;
        return first;
    };
    const std::uint32_t dirStart = allocate(dirSectors);
    const std::uint32_t miniFatStart = allocate(miniFatSectors);
    flat[0].start = allocate(miniStreamSectors);
    flat[0].size = std::uint64_t(miniStream.size());
    for (std::size_t i : bigStreams)
        flat[i].start = allocate(std::uint32_t((flat[i].size + ss - 1) / ss));

    // One extra sector holds the header.
    QByteArray out(qsizetype(ss) * qsizetype(total + 1), '\0');
    char* h = out.data();
    std::memcpy(h, kSignature, 8);
    wr16(h + 24, 0x003E);
    // These version, byte order and shift values match what readHeader accepts.
    wr16(h + 26, 0x0003);
    wr16(h + 28, 0xFFFE);
    wr16(h + 30, 9);
    wr16(h + 32, 6);
    wr32(h + 44, fatSectors);
    wr32(h + 48, dirStart);
    wr32(h + 56, kMiniCutoff);
    wr32(h + 60, miniFatSectors ? miniFatStart : kEndOfChain);
    wr32(h + 64, miniFatSectors);
    wr32(h + 68, firstDifat);
    wr32(h + 72, difatSectors);
    for (int i = 0; i < kHeaderDifatCount; ++i)
        wr32(h + 76 + 4 * i, std::uint32_t(i) < fatSectors ? std::uint32_t(i) : kFreeSect);

    auto sectorAt = [&](std::uint32_t index) { return out.data() + qsizetype(index + 1) * ss; };
    // DIFAT sectors list the FAT sectors beyond the header's 109.
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        char* s = sectorAt(firstDifat + d);
        for (std::uint32_t k = 0; k < perSector - 1; ++k) {
            // Slot k of index sector d lists table sector 109 + d × 127 + k; slots past the last
            // table sector are marked free.
            const std::uint64_t fatIndex = kHeaderDifatCount + std::uint64_t(d) * (perSector - 1) + k;
            wr32(s + 4 * k, fatIndex < fatSectors ? std::uint32_t(fatIndex) : kFreeSect);
        }
        wr32(s + 4 * (perSector - 1), d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
    }
    for (std::size_t i = 0; i < fat.size(); ++i)
        wr32(sectorAt(std::uint32_t(i / perSector)) + 4 * (i % perSector), fat[i]);

    // Relies on allocate having made each chain contiguous, so it just advances to the next
    // sector. The tail of the last sector stays zero.
    auto writeChainData = [&](std::uint32_t start, const QByteArray& data) {
        for (qsizetype offset = 0; offset < data.size(); offset += ss, ++start)
            std::memcpy(sectorAt(start), data.constData() + offset,
                        std::size_t(std::min<qsizetype>(ss, data.size() - offset)));
    };

    QByteArray dir(qsizetype(dirSectors) * ss, '\0');
    // Slots past the last entry still get no-stream links and stay type 0, so a reader treats them
    // as unused.
    for (std::size_t i = 0; i < std::size_t(dirSectors) * 4; ++i) {
        char* e = dir.data() + i * kDirEntrySize;
        wr32(e + 68, kNoStream);
        wr32(e + 72, kNoStream);
        wr32(e + 76, kNoStream);
        if (i >= flat.size())
            continue;
        const FlatEntry& f = flat[i];
        // An unnamed root gets "Root Entry", and names are cut to 31 units so the length field
        // stays within the 64 bytes readDirectory accepts. "Root Entry" has 10 units, which gives
        // a length of 22.
        const QString name = i == 0 && f.entry->name.isEmpty() ? QStringLiteral("Root Entry")
                                                                : f.entry->name.left(31);
        for (qsizetype k = 0; k < name.size(); ++k)
            wr16(e + 2 * k, name[k].unicode());
        wr16(e + 64, std::uint16_t((name.size() + 1) * 2));
        e[66] = char(i == 0 ? 5 : std::uint8_t(f.entry->type));
        e[67] = 1; // black
        wr32(e + 68, f.left);
        wr32(e + 72, f.right);
        wr32(e + 76, f.child);
        // A class id is written only for the root and storages, and only when it holds exactly 16
        // bytes.
        if (f.entry->clsid.size() == 16 && f.entry->type != CfbEntry::Type::Stream)
            std::memcpy(e + 80, f.entry->clsid.constData(), 16);
        wr32(e + 96, f.entry->stateBits);
        if (f.entry->type == CfbEntry::Type::Storage) {
            wr64(e + 100, f.entry->created);
            wr64(e + 108, f.entry->modified);
        }
        const bool isStreamOrRoot = i == 0 || f.entry->type == CfbEntry::Type::Stream;
        // The root and streams carry their chain start, or the end marker when empty; storages
        // carry 0.
        wr32(e + 116, isStreamOrRoot ? (f.size ? f.start : kEndOfChain) : 0);
        wr64(e + 120, isStreamOrRoot ? f.size : 0);
    }
    writeChainData(dirStart, dir);

    // Unused slots in the last mini table sector are filled with 0xFF bytes, which read as free
    // entries.
    QByteArray miniFatBytes(qsizetype(miniFatSectors) * ss, '\xFF');
    for (std::size_t i = 0; i < miniFat.size(); ++i)
        wr32(miniFatBytes.data() + 4 * i, miniFat[i]);
    if (miniFatSectors)
        writeChainData(miniFatStart, miniFatBytes);
    if (!miniStream.isEmpty())
        writeChainData(flat[0].start, miniStream);
    for (std::size_t i : bigStreams)
        writeChainData(flat[i].start, flat[i].entry->data);
    return out;
}

} // namespace tessaly::storage
