/*
 * Gives LabelledComboBox an accessibility interface of its own. A screen reader hears the box's
 * accessible name as its name and the current item as its value, finds the popup list as its one
 * child, and can open the list through the show-menu or press action. Qt's accessibility asks a
 * factory for each object it meets; the constructor installs that factory once per process.
 */
#include "workbench/labelled_combo_box.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>

namespace workbench {

namespace {

class AccessibleLabelledCombo final : public QAccessibleWidget {
public:
    explicit AccessibleLabelledCombo(QWidget* w) : QAccessibleWidget(w, QAccessible::ComboBox) {}

    QComboBox* combo() const { return static_cast<QComboBox*>(object()); }

    // Value is the text of the item shown. Name is the accessible name set on the box; only when
    // that is empty does the widget's default name apply.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) return combo()->currentText();
        if (t == QAccessible::Name && !combo()->accessibleName().isEmpty()) return combo()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    // The box has one child, its popup list view, so a screen reader can move into the list; child
    // and indexOfChild both answer for index 0 alone.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == combo()->view() ? 0 : -1;
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction() || name == pressAction())
            combo()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* factory(const QString& class_name, QObject* object)
{
    // Matched on the meta-object class name, namespace included. Any other object gets nullptr
    // here, so Qt's own interfaces still serve it.
    if (class_name == QLatin1String("workbench::LabelledComboBox") && object && object->isWidgetType())
        return new AccessibleLabelledCombo(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

LabelledComboBox::LabelledComboBox(QWidget* parent) : QComboBox(parent)
{
    // A function-local static runs the installation the first time a box is made; every later
    // constructor only reads the flag.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

}  // namespace workbench
