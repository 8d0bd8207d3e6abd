// The IPv4 address control's widget: four fields of 0..255 with dots between them.
#pragma once

#include <QFrame>
#include <array>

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
    int IndexOf(const QObject* field) const;
    void OnTextEdited(int index);
    void MoveTo(int index, bool selectAll, bool atEnd);

    std::array<QLineEdit*, kFields> m_fields{};
    std::array<bool, kFields> m_enteredByAdvance{};
};

}  // namespace platform
