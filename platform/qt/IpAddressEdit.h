// The IPv4 address control's widget: four fields of 0..255 with dots between them.
#pragma once

#include <QClipboard>
#include <QFrame>
#include <array>

class QAction;
class QLineEdit;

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

signals:
    // The operator changed a field.
    void FieldEdited(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Caret { AtStart, AtEnd, SelectAll };

    static bool IsPasteAction(const QAction* action);
    int IndexOf(const QObject* field) const;
    bool HandleKey(int index, QKeyEvent* key);
    void ShowContextMenu(int index, QContextMenuEvent* event);
    void OnTextEdited(int index);
    void MoveTo(int index, Caret caret);
    void Paste(int index, QClipboard::Mode mode);

    std::array<QLineEdit*, kFields> m_fields{};
    // The field the typing moved on to when the one before it filled up, until the next
    // key or click; -1 if none.
    int m_advancedTo = -1;
};

}  // namespace platform
