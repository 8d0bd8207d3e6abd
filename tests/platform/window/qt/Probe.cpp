// The probe's widgets' texts and lines.
#include "Probe.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace window_test {

// Turns Qt's strings into UTF-8 for comparison and counts a box's wrapped lines block by block.
std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

int LaidOutLines(QPlainTextEdit* box) {
    QTextDocument* document = box->document();
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Called for its side effect: Qt lays out plain text blocks lazily, and a block not yet
        // laid out has no lines to count.
        document->documentLayout()->blockBoundingRect(block);
        lines += std::max(1, block.layout()->lineCount());
    }
    return lines;
}

}  // namespace window_test
