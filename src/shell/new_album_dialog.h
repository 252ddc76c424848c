// SPDX-License-Identifier: GPL-2.0-or-later
// The new album dialog: a photo folder, a theme and where the project goes, and from them a new
// project with the theme's templates beside it (CreateNewAlbum). Everything but the photo folder
// is proposed from it, and follows it until the user writes a value of their own.
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "builder/new_album.h"
#include "builder/themes.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vellumix {

class NewAlbumDialog : public QDialog {
  Q_OBJECT

 public:
  // Offers the themes found in `theme_folders` (see FindThemes), described in `language`.
  NewAlbumDialog(const std::vector<std::string>& theme_folders, const std::string& language,
                 QWidget* parent = nullptr);

  // What OK wrote; nullopt until it succeeded.
  const std::optional<NewAlbum>& Created() const { return created_; }

  // OK: creates the album. A failure is shown in the error box and the dialog stays open with
  // everything as it was typed; on success the dialog is accepted.
  void accept() override;

 private:
  void PhotosChanged();
  void ThemeChanged();
  void ChoosePhotos();
  void ChooseOutput();
  void ChooseProject();
  void UpdateOk();
  const Theme* SelectedTheme() const;

  std::vector<Theme> themes_;
  std::optional<NewAlbum> created_;

  QLineEdit* photos_edit_ = nullptr;
  QLabel* photo_count_ = nullptr;
  QLineEdit* output_edit_ = nullptr;
  QComboBox* theme_combo_ = nullptr;
  QLabel* theme_description_ = nullptr;
  QLabel* theme_preview_ = nullptr;
  QLineEdit* title_edit_ = nullptr;
  QSpinBox* thumbnail_spin_ = nullptr;
  QLineEdit* project_edit_ = nullptr;
  QPushButton* ok_button_ = nullptr;

  // The values last proposed. A field that still shows its proposal follows the photo folder
  // (or the theme); one the user has changed keeps its own.
  QString proposed_output_;
  QString proposed_title_;
  QString proposed_project_;
  int proposed_thumbnail_ = -1;
  int photo_count_value_ = 0;
};

}  // namespace vellumix
