#pragma once
// The small windows of the NB tools: the valve dialog with a closing
// parameter and allowed days ("控制阀门", kept so it remembers its choices),
// the picture window ("图片查看") and the QR code window ("二维码", a double
// click prints it on the default printer).
#include "shell/housedialog.h"

#include <QDialog>
#include <QImage>

class Notifier;
class QCheckBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QWidget;

class TFrmNBControlTipByParam : public uihelpers::HouseDialog
{
    Q_OBJECT
public:
    explicit TFrmNBControlTipByParam(Notifier& notifier, QWidget* parent = nullptr);

    int valveValue() const;    // 0 "关阀", 2 "开阀"
    int closingChoice() const; // 0 "关阀", 1 "强制关阀复位", 2 "强制关阀不复位"
    int days() const;          // the spin value when ticked, else -1

    QRadioButton* rbClose = nullptr;
    QRadioButton* rbOpen = nullptr;
    QRadioButton* rbParam[3] = {};
    QCheckBox* chkDays = nullptr;
    QSpinBox* spnDays = nullptr;
};

// The picture of a meter's dial, stretched over the window.
class TFrmImage : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmImage(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    QLabel* imageLabel() const { return m_image; }

private:
    QLabel* m_image;
};

// The QR code of a meter with the customer's details above it.
class TFrmImg : public QDialog
{
    Q_OBJECT
public:
    TFrmImg(Notifier& notifier, QWidget* parent = nullptr);
    // Fills the labels and the image and sizes the window to them.
    void showCode(const QString& name, const QString& meterAddress, const QString& chargeId,
                  const QString& serial, const QImage& code);
    // Prints the window on the default printer; says so when there is none.
    void printWindow();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    Notifier& m_notifier;
    QWidget* m_panel;
    QLabel* m_name;
    QLabel* m_address;
    QLabel* m_charge;
    QLabel* m_serial;
    QLabel* m_image;
};
