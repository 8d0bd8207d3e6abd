// The IPv4 address control's widget: four fields of 0..255 with dots between them. The
// dots are painted, not widgets: the accessibility bus sees the four fields alone.
#pragma once

#include <QClipboard>
#include <QFrame>
#include <array>

class QAction;
class QLineEdit;
class QSpacerItem;

namespace platform {

class IpAddressEdit : public QFrame {
    Q_OBJECT
public:
    static constexpr int kFields = 4;
    static constexpr int kBlank = -1;

    explicit IpAddressEdit(QWidget* parent = nullptr);

    // kBlank for an empty field.
    void SetFields(const std::array<int, kFields>& fields);
    std::array<int, kFields> Fields() const;
    QLineEdit* Field(int index) const { return m_fields[index]; }
    // Names the control, and each field by the control's name and its place among the four.
    void SetNames(const QString& name);

signals:
    // The operator changed a field.
    void FieldEdited(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Caret { AtStart, AtEnd, SelectAll };

    static bool IsPasteAction(const QAction* action);
    int IndexOf(const QObject* field) const;
    bool HandleKey(int index, QKeyEvent* key);
    void ShowContextMenu(int index, QContextMenuEvent* event);
    void OnTextEdited(int index);
    void MoveTo(int index, Caret caret);
    void Paste(int index, QClipboard::Mode mode);
    void SizeDots();

    std::array<QLineEdit*, kFields> m_fields{};
    // The room of the dot before each field but the first.
    std::array<QSpacerItem*, kFields - 1> m_dots{};
    // The field the typing moved on to when the one before it filled up, until the next
    // key or click; -1 if none.
    int m_advancedTo = -1;
};

}  // namespace platform
