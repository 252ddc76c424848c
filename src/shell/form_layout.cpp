// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/form_layout.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include "shell/anchors.h"
#include "shell/app_settings.h"
#include "shell/log_pane.h"
#include "shell/qt_text.h"
#include "shell/shell_setup.h"

namespace vellumix {

namespace {

constexpr QSize kClientDesignSize(413, 220);
constexpr QSize kToolPanelDesignSize(413, 65);
constexpr QSize kLogPanelDesignSize(413, 155);

const Anchors kTopLeft = Anchor::kLeft | Anchor::kTop;
const Anchors kTopRight = Anchor::kTop | Anchor::kRight;
const Anchors kTopWide = Anchor::kLeft | Anchor::kTop | Anchor::kRight;
const Anchors kAllSides = Anchor::kLeft | Anchor::kTop | Anchor::kRight | Anchor::kBottom;

template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// A speed button: a button that never takes the keyboard focus.
QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const QString& caption,
                             const QString& hint, int tag) {
  auto* button = Named(new QToolButton(parent), name);
  button->setText(caption);
  button->setToolTip(hint);
  button->setFocusPolicy(Qt::NoFocus);
  button->setProperty("tag", tag);
  return button;
}

QLineEdit* MakeFolderEdit(QWidget* parent, const char* name) {
  auto* edit = Named(new QLineEdit(parent), name);
  edit->setReadOnly(true);
  // Not a tab stop, but a click still lets the user select and copy the path.
  edit->setFocusPolicy(Qt::ClickFocus);
  return edit;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption) {
  auto* label = Named(new QLabel(caption, parent), name);
  return label;
}

}  // namespace

FormControls BuildFormControls(QMainWindow& window) {
  FormControls c;
  window.setWindowTitle(QStringLiteral("Vellumix"));
  window.setFont(WindowFont());
  window.setWindowIcon(QIcon(WindowIconPixmap()));
  window.setMinimumSize(kMinWindowWidth, kMinWindowHeight);

  auto* client = Named(new QWidget(&window), "ClientArea");
  client->resize(kClientDesignSize);
  window.setCentralWidget(client);
  auto* client_layout = new AnchorLayout(client, kClientDesignSize);

  // Creation order as designed: the log first, so the tool panel's tab order comes first.
  c.LogPanel = Named(new QWidget(client), "LogPanel");
  client_layout->Add(c.LogPanel, QRect(0, 65, 413, 155), kAllSides);
  auto* log_layout = new AnchorLayout(c.LogPanel, kLogPanelDesignSize);
  c.LogMemo = Named(new LogPane(c.LogPanel), "LogMemo");
  log_layout->Add(c.LogMemo, QRect(4, 4, 405, 147), kAllSides);

  c.ToolPanel = Named(new QWidget(client), "ToolPanel");
  c.ToolPanel->setFocusPolicy(Qt::TabFocus);  // a tab stop itself
  client_layout->Add(c.ToolPanel, QRect(0, 0, 413, 65), kTopWide);
  auto* tool_layout = new AnchorLayout(c.ToolPanel, kToolPanelDesignSize);

  c.MenuBtn = MakeSpeedButton(c.ToolPanel, "MenuBtn", QStringLiteral("▼"), TrQ("メニュー"), 0);
  tool_layout->Add(c.MenuBtn, QRect(382, 10, 26, 48), kTopRight);
  // TRANSLATORS: the two folder labels have 45 pixels each, also at the smallest window
  c.Label1 = MakeLabel(c.ToolPanel, "Label1", TrQ("元画像"));
  tool_layout->Add(c.Label1, QRect(8, 12, 45, 15), kTopLeft);
  c.RefImgSrcBtn = MakeSpeedButton(c.ToolPanel, "RefImgSrcBtn", QStringLiteral("..."),
                                   TrQ("ディレクトリ参照"), 0);
  tool_layout->Add(c.RefImgSrcBtn, QRect(280, 8, 28, 22), kTopRight);
  c.Label2 = MakeLabel(c.ToolPanel, "Label2", TrQ("出力先"));
  tool_layout->Add(c.Label2, QRect(8, 40, 45, 15), kTopLeft);
  c.RefOutputBtn = MakeSpeedButton(c.ToolPanel, "RefOutputBtn", QStringLiteral("..."),
                                   TrQ("ディレクトリ参照"), 1);
  tool_layout->Add(c.RefOutputBtn, QRect(280, 36, 28, 22), kTopRight);
  c.ImgSrcEdit = MakeFolderEdit(c.ToolPanel, "ImgSrcEdit");
  tool_layout->Add(c.ImgSrcEdit, QRect(58, 8, 220, 23), kTopWide);
  c.OutputEdit = MakeFolderEdit(c.ToolPanel, "OutputEdit");
  tool_layout->Add(c.OutputEdit, QRect(58, 36, 220, 23), kTopWide);

  c.ExecBtn = Named(new QPushButton(TrQ("開始"), c.ToolPanel), "ExecBtn");
  c.ExecBtn->setToolTip(TrQ("アルバム作成開始"));
  QFont exec_font = WindowFont();
  exec_font.setPixelSize(19);
  exec_font.setBold(true);
  c.ExecBtn->setFont(exec_font);
  c.ExecBtn->setDefault(true);  // the look of the default button; the keys are the form's
  c.ExecBtn->setProperty("tag", 0);
  c.ExecBtn->setEnabled(false);
  tool_layout->Add(c.ExecBtn, QRect(318, 10, 60, 48), kTopRight);

  // The Tab key cycles between the tool panel and the start button only.
  QWidget::setTabOrder(c.ToolPanel, c.ExecBtn);

  c.ProgressBar = Named(new QProgressBar(&window), "ProgressBar");
  c.ProgressBar->setFormat(QStringLiteral("%v / %m"));
  c.ProgressBar->setMaximumHeight(window.fontMetrics().height());
  c.ProgressBar->setMaximumWidth(200);
  c.ProgressBar->hide();
  // A bar of its own, so that the status line's messages never hide the address.
  auto* preview_bar = Named(new QToolBar(&window), "PreviewBar");
  preview_bar->setMovable(false);
  preview_bar->setFloatable(false);
  preview_bar->toggleViewAction()->setVisible(false);
  c.PreviewLine = MakeLabel(preview_bar, "PreviewLine", QString());
  c.PreviewLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
  c.PreviewLine->setContentsMargins(4, 0, 4, 0);
  preview_bar->addWidget(c.PreviewLine);
  window.addToolBar(Qt::BottomToolBarArea, preview_bar);
  preview_bar->hide();
  c.PreviewBar = preview_bar;

  QStatusBar* status = window.statusBar();
  status->setObjectName(QStringLiteral("StatusLine"));
  status->addPermanentWidget(c.ProgressBar);
  return c;
}

}  // namespace vellumix
