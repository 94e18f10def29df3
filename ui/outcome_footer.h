#pragma once

class QDialog;
class QFormLayout;
class QLabel;
class QPushButton;

namespace quorlin::ui {

// The lower part of a dialog whose choices lead to a save dialog: under the choices' `form`,
// the line that says what they give (object name "size", wrapped) and the buttons, the
// default `okText` ("1", accepts) and Cancel ("2", rejects). Lays out the whole dialog.
struct OutcomeFooter {
  QLabel* size;
  QPushButton* ok;
};
OutcomeFooter AddOutcomeFooter(QDialog* dialog, QFormLayout* form, const char* okText);

}  // namespace quorlin::ui
