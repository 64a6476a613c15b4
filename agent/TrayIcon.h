#pragma once
// The agent's icon in the desktop's notification area: its tip, the menu on a right click
// while the window is hidden, and hiding to the tray on minimise. The desktop side is a
// backend (QSystemTrayIcon, or a fake in tests); without a notification area the program
// keeps its window instead.
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>

class QMenu;
class QWidget;

enum class TTrayButton { Left, Right, Middle };

class ITrayBackend {
 public:
  virtual ~ITrayBackend() = default;
  virtual bool Available() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;
  virtual void SetToolTip(const QString& tip) = 0;
  virtual void SetIcon(const QIcon& icon) = 0;
  virtual void PopupMenu(QMenu& menu, const QPoint& at) = 0;
  // Raised by the backend: a left click, a double click, a right click, a middle click.
  std::function<void(TTrayButton)> OnClicked;
  std::function<void()> OnDoubleClicked;
};

// QSystemTrayIcon.
std::unique_ptr<ITrayBackend> CreateSystemTrayBackend();

inline constexpr int kTrayTipLength = 63;

class TTrayIcon {
 public:
  // window is the application's main window that the icon hides and restores.
  TTrayIcon(std::unique_ptr<ITrayBackend> backend, std::function<QWidget*()> window);

  void SetHint(const QString& hint);
  const QString& Hint() const { return hint_; }
  // The text the notification area shows: at most 63 characters, empty without a tip.
  const QString& Tip() const { return tip_; }
  void SetIcon(const QIcon& icon);
  void SetAlwaysShowIcon(bool value);
  bool AlwaysShowIcon() const { return alwaysShowIcon_; }
  bool IconShown() const { return iconShown_; }
  bool Available() const { return backend_->Available(); }
  QMenu* PopupMenu = nullptr;

  // The application was minimised: hide its window to the tray.
  void Minimize();
  // Bring the window back from the tray.
  void Restore();

  std::function<void()> OnClick, OnDblClick, OnMinimize, OnRestore;
  std::function<void(TTrayButton)> OnMouseDown, OnMouseUp;

  ITrayBackend& Backend() { return *backend_; }

 private:
  void Clicked(TTrayButton button);
  void PopupAtCursor();
  void ShowIcon(bool show);

  std::unique_ptr<ITrayBackend> backend_;
  std::function<QWidget*()> window_;
  QString hint_;
  QString tip_;
  bool alwaysShowIcon_ = false;
  bool iconShown_ = false;
};
