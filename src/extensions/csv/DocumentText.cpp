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

// The text with its line ends as line feeds.
QString withLineFeeds(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        result.append(isLineEnd(c) ? QChar(u'\n') : c);
    }
    return result;
}
} // namespace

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

void DocumentText::appendBlocks(std::vector<Block> &blocks, QStringView text)
{
    const qsizetype size = text.size();
    const QChar *data = text.data();
    auto lineEnd = [data, size](qsizetype from) {
        while (from < size && !isLineEnd(data[from]))
            ++from;
        return from;
    };
    auto nextLine = [data, size](qsizetype end) {
        return end + (data[end] == u'\r' && end + 1 < size && data[end + 1] == u'\n' ? 2 : 1);
    };
    qsizetype start = 0;
    for (bool last = false; !last;) {
        // First the block's extent, so that its text and index are made at their size, once:
        // whole lines up to the bound, at least one.
        qsizetype lines = 0;
        qsizetype length = 0;
        qsizetype next = start;
        for (;;) {
            const qsizetype end = lineEnd(next);
            if (lines > 0 && length + 1 + (end - next) > BlockCharacters)
                break;
            length += (lines > 0 ? 1 : 0) + (end - next);
            ++lines;
            if (end >= size) {
                last = true;
                break;
            }
            next = nextLine(end);
        }
        Block block;
        block.text.reserve(length);
        block.starts.reserve(size_t(lines));
        qsizetype from = start;
        for (qsizetype line = 0; line < lines; ++line) {
            const qsizetype end = lineEnd(from);
            if (line > 0)
                block.text.append(u'\n');
            block.starts.push_back(quint32(block.text.size()));
            block.text.append(text.sliced(from, end - from));
            if (end < size)
                from = nextLine(end);
        }
        blocks.push_back(std::move(block));
        start = next;
    }
}

DocumentText DocumentText::fromText(QStringView text)
{
    DocumentText result;
    result.m_blocks.clear();
    appendBlocks(result.m_blocks, text);
    result.reindex(0);
    qsizetype longest = 0;
    qsizetype characters = 0;
    for (const Block &block : result.m_blocks) {
        characters += block.text.size() + 1;
        for (size_t i = 0; i < block.starts.size(); ++i) {
            const qsizetype end = i + 1 < block.starts.size() ? block.starts[i + 1] - 1 : block.text.size();
            longest = std::max(longest, end - qsizetype(block.starts[i]));
        }
    }
    result.m_longestLine = longest;
    result.m_characterCount = characters - 1;
    return result;
}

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

void DocumentText::splitBlock(qsizetype block)
{
    Block &grown = m_blocks[size_t(block)];
    if (grown.text.size() <= 2 * BlockCharacters)
        return;
    std::vector<Block> pieces;
    appendBlocks(pieces, grown.text);
    m_blocks.erase(m_blocks.begin() + block);
    m_blocks.insert(
        m_blocks.begin() + block, std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
}

DocumentText::Position DocumentText::insert(Position at, QStringView inserted)
{
    at = clamped(at);
    if (inserted.isEmpty())
        return at;
    const QString text = withLineFeeds(inserted);
    const auto [b, k] = locate(at.line);
    Block &block = m_blocks[size_t(b)];
    block.text.insert(block.starts[size_t(k)] + at.column, text);
    block.index();
    const qsizetype added = text.count(u'\n');
    const qsizetype lastEnd = text.lastIndexOf(u'\n');
    const Position after = added == 0 ? Position { at.line, at.column + text.size() }
                                      : Position { at.line + added, text.size() - lastEnd - 1 };
    m_characterCount += text.size();
    splitBlock(b);
    reindex(b);
    for (qsizetype line = at.line; line <= after.line; ++line)
        m_longestLine = std::max(m_longestLine, lineLength(line));
    return after;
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
        first.text.truncate(begin);
        first.text.append(QStringView(m_blocks[size_t(b2)].text).sliced(end));
        m_blocks.erase(m_blocks.begin() + b1 + 1, m_blocks.begin() + b2 + 1);
        m_characterCount -= removed;
    }
    m_blocks[size_t(b1)].index();
    splitBlock(b1);
    reindex(b1);
    m_longestLine = std::max(m_longestLine, lineLength(from.line));
}
