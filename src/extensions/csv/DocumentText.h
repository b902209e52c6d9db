#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// The text of a document window as lines, kept in blocks of whole lines so that an edit copies
// one block and no more, whatever the size of the text: a few bytes beyond the text itself per
// line, and no per-line objects. Made and read on any one thread at a time; no widgets.
class DocumentText {
public:
    // A place in the text: a line (from 0) and a UTF-16 offset in it.
    struct Position {
        qsizetype line = 0;
        qsizetype column = 0;
        friend bool operator==(const Position &, const Position &) = default;
        friend auto operator<=>(const Position &, const Position &) = default;
    };

    // One empty line.
    DocumentText();
    // The text split at each line feed, carriage return, the two together and the paragraph
    // separator; a last line end is followed by an empty line, as an editor shows it.
    static DocumentText fromText(QStringView text);

    qsizetype lineCount() const { return m_lineCount; }
    // The line's text, without its end; valid until the next edit.
    QStringView line(qsizetype line) const;
    qsizetype lineLength(qsizetype line) const { return this->line(line).size(); }
    // The longest line as made or grown by edits (shortening edits leave it).
    qsizetype longestLine() const { return m_longestLine; }
    // Characters, line ends counted as one.
    qsizetype characterCount() const { return m_characterCount; }

    // The text with its lines ended by line feeds (none after the last).
    QString toPlainText() const;
    QString text(Position from, Position to) const;
    // A position inside the text: the line and column clamped.
    Position clamped(Position position) const;
    Position end() const { return { m_lineCount - 1, lineLength(m_lineCount - 1) }; }

    // Inserts `text` (its line ends as fromText splits them) and answers the position after it.
    Position insert(Position at, QStringView text);
    // Removes what lies between the two positions, in either order.
    void remove(Position from, Position to);

private:
    struct Block {
        // Its lines joined by line feeds, none after the last.
        QString text;
        // Where each line starts in `text`.
        std::vector<quint32> starts;
        void index();
    };
    // The block that holds the line, and the line's number in it.
    std::pair<qsizetype, qsizetype> locate(qsizetype line) const;
    void reindex(qsizetype fromBlock);
    // Splits a block that has grown past the bound into blocks of whole lines.
    void splitBlock(qsizetype block);
    // Answers the longest line's length. `LineFeeds`: the text is known to end its lines so.
    enum class LineEnds { Any, LineFeeds };
    static qsizetype appendBlocks(std::vector<Block> &blocks, QStringView text, LineEnds ends = LineEnds::Any);

    std::vector<Block> m_blocks;
    // The number of the first line of each block.
    std::vector<qsizetype> m_firstLines;
    qsizetype m_lineCount = 1;
    qsizetype m_longestLine = 0;
    qsizetype m_characterCount = 0;
};
