/*
 * Keeps a text as blocks of whole lines with an index on two levels: line starts inside each block
 * and the first line number of each block. Reads go through locate, which turns a line number into
 * a block and a line in it. An edit changes the characters, rebuilds the block's starts, splits it
 * when too large and then calls reindex; line and lineLength are right again only after that. The
 * line feed between two neighbouring blocks is stored in neither, so counts and copies across
 * blocks add one for it.
 */
#include "extensions/csv/DocumentText.h"

#include <algorithm>

namespace {
// About what one edit copies: a block holds whole lines up to this many characters (a longer
// line is a block of its own), and one grown to twice this is split.
constexpr qsizetype BlockCharacters = 16 * 1024;

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}

// Appends `text` with its line ends as line feeds.
void appendWithLineFeeds(QString &into, QStringView text)
{
    if (!text.contains(u'\r') && !text.contains(QChar(0x2029))) {
        into.append(text);
        return;
    }
    // `run` is where the part not yet copied starts. For "a\r\nb" the loop copies "a", adds one
    // line feed, steps over the "\n" and sets run to 3, so the last append takes "b".
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != QChar(0x2029))
            continue;
        into.append(text.sliced(run, i - run));
        into.append(u'\n');
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        run = i + 1;
    }
    into.append(text.sliced(run));
}

QString withLineFeeds(QStringView text)
{
    QString result;
    result.reserve(text.size());
    appendWithLineFeeds(result, text);
    return result;
}
} // namespace

// Needed after each change to `text`, as the old offsets no longer fit. "ab\n\nc" gives 0, 3 and
// 4; an empty text still gives one start, so a block has at least one line.
void DocumentText::Block::index()
{
    starts.clear();
    starts.push_back(0);
    const QChar *data = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (data[i] == u'\n')
            starts.push_back(quint32(i + 1));
    }
}

DocumentText::DocumentText()
{
    m_blocks.push_back({ QString(), { 0 } });
    m_firstLines.push_back(0);
}

// Takes as many whole lines for each block as fit. Lines of 10000, 6000 and 500 characters give a
// first block of 16001 with starts 0 and 10001; the third line would make it 16502, over 16384,
// and opens the next block. An empty text gives one block with one empty line.
qsizetype DocumentText::appendBlocks(std::vector<Block> &blocks, QStringView text, LineEnds ends)
{
    const qsizetype size = text.size();
    const QChar *data = text.data();
    // A text whose lines all end in line feeds (an edit's, or most files) is copied a block at a
    // time, its lines found in one pass.
    const bool lineFeeds = ends == LineEnds::LineFeeds || (!text.contains(u'\r') && !text.contains(QChar(0x2029)));
    auto lineEnd = [data, size, lineFeeds](qsizetype from) {
        if (lineFeeds) {
            while (from < size && data[from] != u'\n')
                ++from;
        } else {
            while (from < size && !isLineEnd(data[from]))
                ++from;
        }
        return from;
    };
    auto nextLine = [data, size](qsizetype end) {
        return end + (data[end] == u'\r' && end + 1 < size && data[end + 1] == u'\n' ? 2 : 1);
    };
    qsizetype longest = 0;
    std::vector<quint32> starts;
    qsizetype start = 0;
    for (bool last = false; !last;) {
        // First the block's extent, so that its text and index are made at their size, once:
        // whole lines up to the bound, at least one.
        starts.clear();
        qsizetype length = 0;
        qsizetype next = start;
        for (;;) {
            const qsizetype end = lineEnd(next);
            // The 1 is the line feed that would join this line to those before it. On a break
            // `next` still points at the line that did not fit, and the next block starts there.
            if (!starts.empty() && length + 1 + (end - next) > BlockCharacters)
                break;
            length += (starts.empty() ? 0 : 1);
            starts.push_back(quint32(length));
            length += end - next;
            longest = std::max(longest, end - next);
            // A text that ends in a line end gets its last empty line here: for "a\n" the second
            // round starts at 2, finds nothing more and has added the start 2.
            if (end >= size) {
                last = true;
                break;
            }
            next = nextLine(end);
        }
        Block block;
        block.starts.assign(starts.begin(), starts.end());
        if (lineFeeds) {
            // Only line feeds end the lines here, so `length`, which counts each end as one
            // character, is also the length in the source.
            block.text = text.sliced(start, length).toString();
        } else {
            block.text.reserve(length);
            qsizetype from = start;
            for (size_t line = 0; line < starts.size(); ++line) {
                const qsizetype end = lineEnd(from);
                if (line > 0)
                    block.text.append(u'\n');
                block.text.append(text.sliced(from, end - from));
                if (end < size)
                    from = nextLine(end);
            }
        }
        blocks.push_back(std::move(block));
        start = next;
    }
    return longest;
}

DocumentText DocumentText::fromText(QStringView text)
{
    DocumentText result;
    result.m_blocks.clear();
    result.m_longestLine = appendBlocks(result.m_blocks, text);
    result.reindex(0);
    qsizetype characters = 0;
    for (const Block &block : result.m_blocks)
        characters += block.text.size() + 1;
    result.m_characterCount = characters - 1;
    return result;
}

// Adds up line counts from `fromBlock` on; blocks before an edited one keep their numbers. Needs
// up-to-date starts and at least one block.
void DocumentText::reindex(qsizetype fromBlock)
{
    m_firstLines.resize(m_blocks.size());
    for (size_t b = size_t(std::max<qsizetype>(fromBlock, 0)); b < m_blocks.size(); ++b)
        m_firstLines[b] = b == 0 ? 0 : m_firstLines[b - 1] + qsizetype(m_blocks[b - 1].starts.size());
    m_lineCount = m_firstLines.back() + qsizetype(m_blocks.back().starts.size());
}

std::pair<qsizetype, qsizetype> DocumentText::locate(qsizetype line) const
{
    const auto after = std::upper_bound(m_firstLines.begin(), m_firstLines.end(), line);
    const qsizetype block = qsizetype(after - m_firstLines.begin()) - 1;
    return { block, line - m_firstLines[size_t(block)] };
}

QStringView DocumentText::line(qsizetype line) const
{
    if (line < 0 || line >= m_lineCount)
        return {};
    const auto [b, k] = locate(line);
    const Block &block = m_blocks[size_t(b)];
    const qsizetype start = block.starts[size_t(k)];
    const qsizetype end = size_t(k) + 1 < block.starts.size() ? block.starts[size_t(k) + 1] - 1 : block.text.size();
    return QStringView(block.text).sliced(start, end - start);
}

DocumentText::Position DocumentText::clamped(Position position) const
{
    position.line = std::clamp<qsizetype>(position.line, 0, m_lineCount - 1);
    position.column = std::clamp<qsizetype>(position.column, 0, lineLength(position.line));
    return position;
}

QString DocumentText::text(Position from, Position to) const
{
    from = clamped(from);
    to = clamped(to);
    if (to < from)
        std::swap(from, to);
    const auto [b1, k1] = locate(from.line);
    const auto [b2, k2] = locate(to.line);
    const Block &first = m_blocks[size_t(b1)];
    const Block &last = m_blocks[size_t(b2)];
    const qsizetype begin = first.starts[size_t(k1)] + from.column;
    const qsizetype end = last.starts[size_t(k2)] + to.column;
    if (b1 == b2)
        return first.text.mid(begin, end - begin);
    qsizetype size = first.text.size() - begin + 1 + end;
    for (qsizetype b = b1 + 1; b < b2; ++b)
        size += m_blocks[size_t(b)].text.size() + 1;
    QString result;
    result.reserve(size);
    result.append(QStringView(first.text).sliced(begin));
    for (qsizetype b = b1 + 1; b < b2; ++b) {
        result.append(u'\n');
        result.append(m_blocks[size_t(b)].text);
    }
    result.append(u'\n');
    result.append(QStringView(last.text).first(end));
    return result;
}

QString DocumentText::toPlainText() const
{
    return text({ 0, 0 }, end());
}

// Blocks of up to 32768 characters stay as they are. Splitting moves the blocks behind and
// invalidates references into m_blocks, so callers must call reindex afterwards and drop such
// references.
void DocumentText::splitBlock(qsizetype block)
{
    Block &grown = m_blocks[size_t(block)];
    if (grown.text.size() <= 2 * BlockCharacters)
        return;
    std::vector<Block> pieces;
    appendBlocks(pieces, grown.text, LineEnds::LineFeeds);
    m_blocks.erase(m_blocks.begin() + block);
    m_blocks.insert(
        m_blocks.begin() + block, std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
}

DocumentText::Position DocumentText::insert(Position at, QStringView inserted)
{
    at = clamped(at);
    if (inserted.isEmpty())
        return at;
    const auto [b, k] = locate(at.line);
    Block &block = m_blocks[size_t(b)];
    const qsizetype offset = block.starts[size_t(k)] + at.column;
    if (inserted.size() <= BlockCharacters) {
        const QString text = withLineFeeds(inserted);
        const qsizetype added = text.count(u'\n');
        const Position end = added == 0 ? Position { at.line, at.column + text.size() }
                                        : Position { at.line + added, text.size() - text.lastIndexOf(u'\n') - 1 };
        m_characterCount += text.size();
        block.text.insert(offset, text);
        block.index();
        // `block` must not be used after this. The loop below comes after reindex because
        // lineLength needs the new numbers.
        splitBlock(b);
        reindex(b);
        for (qsizetype line = at.line; line <= end.line; ++line)
            m_longestLine = std::max(m_longestLine, lineLength(line));
        return end;
    }
    // A large text (a paste, an undone removal) makes blocks of its own with the two ends of the
    // block it goes into, in one pass: never one block as large as the text, split again.
    // What follows the insertion on its line, and the lines the block had.
    const qsizetype rest = lineLength(at.line) - at.column;
    const qsizetype blockLines = qsizetype(block.starts.size());
    QString joined;
    joined.reserve(block.text.size() + inserted.size());
    joined.append(QStringView(block.text).first(offset));
    appendWithLineFeeds(joined, inserted);
    m_characterCount += joined.size() - offset;
    joined.append(QStringView(block.text).sliced(offset));
    std::vector<Block> pieces;
    m_longestLine = std::max(m_longestLine, appendBlocks(pieces, joined, LineEnds::LineFeeds));
    // The lines added are those the pieces have beyond those the block had. The end column is
    // counted from the back, as the last inserted line is followed by the `rest` characters that
    // stood behind the insertion point.
    qsizetype added = -blockLines;
    for (const Block &piece : pieces)
        added += qsizetype(piece.starts.size());
    m_blocks.erase(m_blocks.begin() + b);
    m_blocks.insert(
        m_blocks.begin() + b, std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
    reindex(b);
    return { at.line + added, lineLength(at.line + added) - rest };
}

void DocumentText::remove(Position from, Position to)
{
    from = clamped(from);
    to = clamped(to);
    if (to < from)
        std::swap(from, to);
    if (from == to)
        return;
    const auto [b1, k1] = locate(from.line);
    const auto [b2, k2] = locate(to.line);
    Block &first = m_blocks[size_t(b1)];
    const qsizetype begin = first.starts[size_t(k1)] + from.column;
    const qsizetype end = m_blocks[size_t(b2)].starts[size_t(k2)] + to.column;
    if (b1 == b2) {
        first.text.remove(begin, end - begin);
        m_characterCount -= end - begin;
    } else {
        qsizetype removed = first.text.size() - begin + 1 + end;
        for (qsizetype b = b1 + 1; b < b2; ++b)
            removed += m_blocks[size_t(b)].text.size() + 1;
        // The first block takes over what is left of the last, which joins the two cut lines; only
        // then may the blocks behind it be erased.
        first.text.truncate(begin);
        first.text.append(QStringView(m_blocks[size_t(b2)].text).sliced(end));
        m_blocks.erase(m_blocks.begin() + b1 + 1, m_blocks.begin() + b2 + 1);
        m_characterCount -= removed;
    }
    m_blocks[size_t(b1)].index();
    splitBlock(b1);
    reindex(b1);
    // Joining two lines can make one longer than any before.
    m_longestLine = std::max(m_longestLine, lineLength(from.line));
}
