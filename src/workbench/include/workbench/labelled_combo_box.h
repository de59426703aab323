#pragma once

// A combo box that a screen reader announces by its label. Qt's own accessible combo box on Linux gives its
// current item as its name (the label only as a relation); this one gives the accessible name as its name and
// the current item as its value, and still opens its list on the "showMenu" action.

#include <QComboBox>

namespace workbench {

class LabelledComboBox final : public QComboBox {
    Q_OBJECT
public:
    explicit LabelledComboBox(QWidget* parent = nullptr);
};

}  // namespace workbench
