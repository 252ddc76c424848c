// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/new_album_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <string_view>

#include "builder/project_settings.h"
#include "platform/byte_string.h"
#include "platform/translation.h"
#include "shell/dialogs.h"
#include "shell/project_file_name.h"
#include "shell/qt_text.h"

namespace vellumix {

namespace {

// The preview's box. The dialog must fit a 1024 x 768 screen whatever size a theme's picture is.
constexpr int kPreviewWidth = 320;
// The box is 4:3, so a 4:3 picture is scaled to fill it exactly.
constexpr int kPreviewHeight = 240;

// The photo folder as typed, without a trailing "/", which would leave it no name to propose; the
// root stays "/".
std::string WithoutTrailingSlash(const QString& text) {
  // Slashes are dropped from the end while more than one character remains: "/a/b//" becomes
  // "/a/b", and "//" ends as "/".
  std::string folder = FromQString(text);
  while (folder.size() > 1 && EndsWithByte(folder, '/')) folder.pop_back();
  return folder;
}

// Lays out `edit` and a "..." tool button in one margin-free row, the edit taking all spare width.
// The button is not returned: the constructor finds it later by `button_name`.
QWidget* WithChooseButton(QLineEdit* edit, const QString& button_name, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit, 1);
  auto* button = new QToolButton(row);
  button->setObjectName(button_name);
  button->setText(QStringLiteral("..."));
  layout->addWidget(button);
  return row;
}

// Puts `proposal` into `edit` unless the user has put a value of their own there: the field is
// left alone when it shows neither nothing nor the previous proposal.
void Propose(QLineEdit* edit, QString& previous, const QString& proposal) {
  // Example: while the title field still shows the previous proposal "Winter", a new proposal "My
  // Trip" replaces it; a title the user typed stays. Cursor 0 shows the start of a long path.
  if (edit->text().isEmpty() || edit->text() == previous) {
    edit->setText(proposal);
    edit->setCursorPosition(0);
  }
  // Recorded even when the field was left alone, so that a field the user empties or sets back to
  // the newest proposal follows again.
  previous = proposal;
}

}  // namespace

// Builds the form top to bottom and connects the signals. It then selects the default theme and
// runs both change handlers, so the labels, proposals and OK button match the empty photo field
// from the start.
NewAlbumDialog::NewAlbumDialog(const std::vector<std::string>& theme_folders,
                               const std::string& language, QWidget* parent)
    : QDialog(parent), themes_(FindThemes(theme_folders, language)) {
  setObjectName(QStringLiteral("NewAlbumDialog"));
  setWindowTitle(TrQ("新しいアルバム"));
  auto* form = new QFormLayout(this);
  form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

  photos_edit_ = new QLineEdit(this);
  photos_edit_->setObjectName(QStringLiteral("PhotosEdit"));
  photos_edit_->setMinimumWidth(360);
  form->addRow(TrQ("写真のフォルダー(&F):"),
               WithChooseButton(photos_edit_, QStringLiteral("PhotosBtn"), this));
  photo_count_ = new QLabel(this);
  photo_count_->setObjectName(QStringLiteral("PhotoCountLabel"));
  form->addRow(QString(), photo_count_);

  output_edit_ = new QLineEdit(this);
  output_edit_->setObjectName(QStringLiteral("OutputEdit"));
  form->addRow(TrQ("アルバムの出力先(&O):"),
               WithChooseButton(output_edit_, QStringLiteral("OutputBtn"), this));

  theme_combo_ = new QComboBox(this);
  theme_combo_->setObjectName(QStringLiteral("ThemeCombo"));
  // A theme's texts are UTF-8 whatever the code page: they come with the program.
  for (const Theme& theme : themes_) {
    // The item data is the theme's name, converted with ToQString rather than as UTF-8. An item
    // can then be found by name whatever language the titles are in.
    theme_combo_->addItem(QString::fromStdString(theme.title), ToQString(theme.name));
  }
  form->addRow(TrQ("テーマ(&T):"), theme_combo_);
  theme_description_ = new QLabel(this);
  theme_description_->setObjectName(QStringLiteral("ThemeDescription"));
  theme_description_->setWordWrap(true);
  form->addRow(QString(), theme_description_);
  theme_preview_ = new QLabel(this);
  theme_preview_->setObjectName(QStringLiteral("ThemePreview"));
  theme_preview_->setMaximumSize(kPreviewWidth, kPreviewHeight);
  form->addRow(QString(), theme_preview_);

  title_edit_ = new QLineEdit(this);
  title_edit_->setObjectName(QStringLiteral("TitleEdit"));
  form->addRow(TrQ("タイトル(&L):"), title_edit_);

  thumbnail_spin_ = new QSpinBox(this);
  thumbnail_spin_->setObjectName(QStringLiteral("ThumbnailSizeSpin"));
  // QSpinBox clamps any value set into this range, including a theme's width.
  thumbnail_spin_->setRange(64, 1024);
  thumbnail_spin_->setSuffix(TrQ(" ピクセル"));
  form->addRow(TrQ("サムネイルの大きさ(&S):"), thumbnail_spin_);

  project_edit_ = new QLineEdit(this);
  project_edit_->setObjectName(QStringLiteral("ProjectEdit"));
  form->addRow(TrQ("プロジェクトファイル(&P):"),
               WithChooseButton(project_edit_, QStringLiteral("ProjectBtn"), this));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Kept so that UpdateOk can enable it and accept() can check it.
  ok_button_ = buttons->button(QDialogButtonBox::Ok);
  ok_button_->setObjectName(QStringLiteral("OkBtn"));
  ok_button_->setText(QStringLiteral("OK"));
  QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  cancel->setText(TrQ("キャンセル"));
  form->addRow(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &NewAlbumDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &NewAlbumDialog::reject);
  connect(photos_edit_, &QLineEdit::textChanged, this, &NewAlbumDialog::PhotosChanged);
  connect(project_edit_, &QLineEdit::textChanged, this, &NewAlbumDialog::UpdateOk);
  connect(theme_combo_, &QComboBox::currentIndexChanged, this, &NewAlbumDialog::ThemeChanged);
  // Each choose button is found by the object name WithChooseButton gave it. Its chooser runs
  // under ShowFailures, as OK's work does, so a failure is shown rather than leaving the slot.
  connect(findChild<QToolButton*>(QStringLiteral("PhotosBtn")), &QToolButton::clicked, this,
          [this] { ShowFailures(this, [this] { ChoosePhotos(); }); });
  connect(findChild<QToolButton*>(QStringLiteral("OutputBtn")), &QToolButton::clicked, this,
          [this] { ShowFailures(this, [this] { ChooseOutput(); }); });
  connect(findChild<QToolButton*>(QStringLiteral("ProjectBtn")), &QToolButton::clicked, this,
          [this] { ShowFailures(this, [this] { ChooseProject(); }); });

  // The pointer difference is the theme's index in the combo, since the items were added in
  // themes_ order. Without that theme the combo stays on its first item, or on none when there are
  // no themes.
  if (const Theme* theme = ThemeNamed(themes_, kDefaultTheme); theme != nullptr) {
    theme_combo_->setCurrentIndex(static_cast<int>(theme - themes_.data()));
  }
  // Called directly as well, since setCurrentIndex emits nothing when the default is already
  // current or there are no themes.
  ThemeChanged();
  // With the photo field still empty, this clears the count and proposals and leaves OK disabled.
  PhotosChanged();
}

const Theme* NewAlbumDialog::SelectedTheme() const {
  const int index = theme_combo_->currentIndex();
  // Also covers the -1 of an empty combo.
  if (index < 0 || index >= static_cast<int>(themes_.size())) return nullptr;
  return &themes_[static_cast<size_t>(index)];
}

void NewAlbumDialog::PhotosChanged() {
  const std::string folder = WithoutTrailingSlash(photos_edit_->text());
  // Reset first, so that an empty field or a missing folder leaves OK disabled.
  photo_count_value_ = 0;
  if (folder.empty()) {
    photo_count_->clear();
  } else if (!QFileInfo(ToQString(folder)).isDir()) {
    photo_count_->setText(TrQ("フォルダーがありません"));
  } else {
    // Zero has its own text; any other count picks the plural form by the number and fills it in
    // for %1.
    photo_count_value_ = CountPhotos(folder);
    photo_count_->setText(
        photo_count_value_ == 0
            ? TrQ("写真がありません")
            : TrNQ("写真 %1 枚", "写真 %1 枚", photo_count_value_).arg(photo_count_value_));
  }

  // The root and an empty field have no name to propose anything from.
  const std::string name(folder == "/" ? std::string_view() : FileNamePart(folder));
  // With no name the proposals stay empty. Propose then empties every field that still shows its
  // previous proposal, so clearing the photo folder clears them too.
  QString output, title, project;
  if (!name.empty()) {
    // The tests show what this gives: ".../My Trip" proposes ".../My Trip-album/".
    output = ToQString(ProposedOutputFolder(NormaliseFolder(folder)));
    title = ToQString(name);
    // The project goes beside the photo folder and is named after it: ".../My Trip" gives ".../My
    // Trip.prj".
    project = ToQString(std::string(FolderPart(folder)) + name + ".prj");
  }
  Propose(output_edit_, proposed_output_, output);
  Propose(title_edit_, proposed_title_, title);
  Propose(project_edit_, proposed_project_, project);
  // The count can change with no field's text changing, so OK is re-evaluated here and not only on
  // textChanged.
  UpdateOk();
}

void NewAlbumDialog::ThemeChanged() {
  const Theme* theme = SelectedTheme();
  // With no theme there is nothing to describe or preview, and UpdateOk disables OK. The thumbnail
  // size is left as it was.
  if (theme == nullptr) {
    theme_description_->setText(TrQ("テーマがありません"));
    theme_preview_->clear();
    UpdateOk();
    return;
  }
  theme_description_->setText(QString::fromStdString(theme->description));
  QPixmap preview;
  // Only a named picture is loaded; a failed load leaves the pixmap null, and it is then treated
  // as no picture.
  if (!theme->preview.empty()) preview.load(ToQString(theme->preview));
  // Scaled down only, keeping the aspect ratio: 1600 x 1200 becomes 320 x 240, and a smaller
  // picture keeps its size.
  if (!preview.isNull() && (preview.width() > kPreviewWidth || preview.height() > kPreviewHeight)) {
    preview = preview.scaled(kPreviewWidth, kPreviewHeight, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
  }
  // Cleared explicitly, so a theme without a picture does not keep the previous theme's.
  if (preview.isNull()) {
    theme_preview_->clear();
  } else {
    theme_preview_->setPixmap(preview);
  }
  // The size follows the theme until the user sets one of their own.
  if (proposed_thumbnail_ < 0 || thumbnail_spin_->value() == proposed_thumbnail_) {
    // -1 means nothing has been proposed yet, so the first theme always sets the size. After that
    // the spin follows only while it still shows the last proposal. Example: grid's 160 is shown
    // and the user sets 300, so switching themes keeps 300.
    thumbnail_spin_->setValue(theme->thumbnail.Width);
  }
  // Read back from the spin rather than taken from the theme, so a clamped width still counts as
  // the unchanged proposal next time.
  proposed_thumbnail_ = thumbnail_spin_->value();
  UpdateOk();
}

void NewAlbumDialog::ChoosePhotos() {
  std::string folder = FromQString(photos_edit_->text());
  // SelectFolder starts from `folder` and writes the choice back into it. The field changes only
  // when it reports a choice, and setting it runs PhotosChanged.
  if (SelectFolder(this, folder, Native(Tr("写真のフォルダーを選択")))) {
    photos_edit_->setText(ToQString(folder));
  }
}

void NewAlbumDialog::ChooseOutput() {
  std::string folder = FromQString(output_edit_->text());
  if (SelectFolder(this, folder, Native(Tr("アルバムの出力先を選択")))) {
    // The chosen output folder is stored normalised: the tests show ".../public" becoming
    // ".../public/".
    output_edit_->setText(ToQString(NormaliseFolder(folder)));
  }
}

void NewAlbumDialog::ChooseProject() {
  // Without an answer the field keeps its text.
  if (const std::optional<std::string> path = SelectProjectFile(this)) {
    project_edit_->setText(ToQString(*path));
  }
}

void NewAlbumDialog::UpdateOk() {
  // OK needs at least one counted photo, a theme and some project text; the output and title may
  // be empty.
  ok_button_->setEnabled(photo_count_value_ > 0 && SelectedTheme() != nullptr &&
                         !project_edit_->text().isEmpty());
}

void NewAlbumDialog::accept() {
  // Enter reaches here as well as the button does.
  const Theme* theme = SelectedTheme();
  // Repeats UpdateOk's test so that Enter cannot create what the disabled button would refuse; the
  // theme check also gives the pointer used below.
  if (!ok_button_->isEnabled() || theme == nullptr) return;
  NewAlbumRequest request;
  // The project field can be typed by hand, so WithProjectExtension is applied here too.
  request.project = WithProjectExtension(FromQString(project_edit_->text()));
  // The same trimming as for the proposals, so "Winter/" and "Winter" make the same request.
  request.photos = NormaliseFolder(WithoutTrailingSlash(photos_edit_->text()));
  request.output = FromQString(output_edit_->text());
  request.title = FromQString(title_edit_->text());
  request.thumbnail_size = thumbnail_spin_->value();
  // created_ is assigned only when CreateNewAlbum returns. On failure ShowFailures reports it and
  // returns false, and the dialog stays open with every field as typed.
  const bool created = ShowFailures(this, [&] { created_ = CreateNewAlbum(request, *theme); });
  if (created) QDialog::accept();
}

}  // namespace vellumix
