/*
 * Connects one input control to one field of a dataset's current row. The DbLink is owned by that
 * control. load copies the stored value into the control whenever the dataset moves, resets,
 * changes state or changes the current row. userChanged handles the operator's actions: it starts
 * editing and writes clicked choices at once. Typed text from line edits and memos is only marked
 * dirty and reaches the field through commit, which runs on editingFinished and on the dataset's
 * aboutToPost. m_dirty stops reloads from wiping unsent typing, and m_loading stops the control's
 * own change signals during a load from counting as operator input.
 */
#include "widgets/dblinks.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "core/brformat.h"
#include "core/routines.h"
#include "widgets/errorbox.h"

namespace cr {

namespace {
// An invalid variant and a valid variant holding null both count as null.
bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }
}  // namespace

DbLink::DbLink(Kind kind, QWidget *w, Dataset *ds, const QString &field)
    : QObject(w), m_kind(kind), m_widget(w), m_ds(ds), m_field(field) {
    // Moving to another row discards unsent typing and reloads. A reset does the same.
    connect(ds, &Dataset::currentChanged, this, [this] {
        m_dirty = false;
        load();
    });
    connect(ds, &Dataset::reset, this, [this] {
        m_dirty = false;
        load();
    });
    connect(ds, &Dataset::stateChanged, this, [this] {
        // A state change discards unsent typing only once the row is no longer being edited, such
        // as after a cancel or a save.
        if (!m_ds->isEditing()) m_dirty = false;
        load();
    });
    connect(ds, &Dataset::rowsChanged, this, [this](int f, int l) {
        const int c = m_ds->currentRow();
        // Reloads only when the changed range [f, l] includes the current row.
        if (c >= f && c <= l) load();
    });
    // Typed text reaches the field before the row is saved.
    connect(ds, &Dataset::aboutToPost, this, &DbLink::commit);
}

QString DbLink::display(const QVariant &v, ColType type, const QString &mask) {
    if (isNull(v)) return {};
    switch (type) {
        case ColType::Double:
            // A double with no mask shows at most two decimals ("0.##"). An int with no mask shows
            // as a plain integer.
            return br::formatFloat(mask.isEmpty() ? QStringLiteral("0.##") : mask, v.toDouble());
        case ColType::Int:
            return mask.isEmpty() ? QString::number(v.toLongLong())
                                  : br::formatFloat(mask, v.toDouble());
        case ColType::Date:
            if (v.typeId() == QMetaType::QDate) return br::formatDate(v.toDate());
            // A date stored as something other than a QDate is shown as its text.
            return v.toString();
        case ColType::DateTime:
            return br::formatDateTime(v.toDateTime());
        default:
            return v.toString();
    }
}

QVariant DbLink::current() const {
    if (!m_ds->isActive() || m_ds->currentRow() < 0) return {};
    const int f = m_ds->fieldIndex(m_field);
    return f < 0 ? QVariant() : m_ds->value(m_ds->currentRow(), f);
}

void DbLink::load() {
    // A dirty control keeps what the operator typed. It reloads only after that text has been sent
    // or discarded.
    if (!m_widget || m_dirty) return;
    m_loading = true;
    if (!m_valid) {
        // A load always clears the red frame, since the shown value then comes from the field.
        m_valid = true;
        m_widget->setStyleSheet(QString());
    }
    const QVariant v = current();
    const int f = m_ds->fieldIndex(m_field);
    // A field the dataset lacks loads as an empty text.
    const ColType t = f >= 0 ? m_ds->fieldType(f) : ColType::String;
    switch (m_kind) {
        case Kind::Edit: {
            auto *e = static_cast<QLineEdit *>(m_widget.data());
            e->setText(display(v, t, m_mask));
            // The cursor goes to the start, so a long value shows its beginning.
            e->setCursorPosition(0);
            break;
        }
        case Kind::Label:
            static_cast<QLabel *>(m_widget.data())->setText(display(v, t, m_mask));
            break;
        case Kind::Memo:
            static_cast<QPlainTextEdit *>(m_widget.data())->setPlainText(v.toString());
            break;
        case Kind::Check:
            // Compared as text, so an on value of 1 matches a stored "1". A null value always
            // unchecks the box.
            static_cast<QCheckBox *>(m_widget.data())
                ->setChecked(!isNull(v) && v.toString() == m_on.toString());
            break;
        case Kind::Radio: {
            int id = -1;
            // The last match wins. With no match, id stays -1 and every button is unchecked.
            for (int i = 0; i < m_values.size(); ++i)
                if (!isNull(v) && v.toString() == m_values[i].toString()) id = i;
            // Exclusivity is turned off so the loop can uncheck every button; an exclusive group
            // won't uncheck its checked button.
            m_group->setExclusive(false);
            for (QAbstractButton *b : m_group->buttons()) b->setChecked(m_group->id(b) == id);
            m_group->setExclusive(true);
            break;
        }
        case Kind::Lookup: {
            auto *c = static_cast<QComboBox *>(m_widget.data());
            fillLookup();
            int idx = -1;
            // Keys are compared as doubles. A null value or no match leaves the combo with no item
            // selected (-1).
            for (int i = 0; i < c->count() && !isNull(v); ++i)
                if (c->itemData(i).toDouble() == v.toDouble()) idx = i;
            c->setCurrentIndex(idx);
            break;
        }
    }
    m_loading = false;
}

void DbLink::fillLookup() {
    auto *c = static_cast<QComboBox *>(m_widget.data());
    if (!m_list) return;
    // The combo stores the list's generation plus one. A fresh combo holds 0 and so never matches,
    // and items are rebuilt only after the list's generation changes.
    if (c->property("crGeneration").toULongLong() == m_list->generation() + 1) return;
    c->clear();
    if (m_list->isActive())
        for (int r = 0; r < m_list->rowCount(); ++r)
            c->addItem(m_list->value(r, m_listDisplay).toString(), m_list->value(r, m_listKey));
    c->setProperty("crGeneration", m_list->generation() + 1);
}

bool DbLink::startEditing() {
    if (m_readOnly) return false;
    if (m_ds->isEditing()) return true;
    return guarded(m_widget, [this] { m_ds->edit(); });
}

void DbLink::userChanged() {
    if (m_loading || !m_widget) return;
    // Dirty first: entering edit state reloads the controls, and what is
    // being typed must survive that.
    const bool typed = m_kind == Kind::Edit || m_kind == Kind::Memo;
    if (typed) m_dirty = true;
    // What was clicked is read before editing starts, since starting it
    // reloads the control from the stored row.
    QVariant picked;
    bool hasPick = false;
    switch (m_kind) {
        case Kind::Check:
            picked = static_cast<QCheckBox *>(m_widget.data())->isChecked() ? m_on : m_off;
            hasPick = true;
            break;
        case Kind::Radio: {
            const int id = m_group->checkedId();
            if (id >= 0 && id < m_values.size()) {
                picked = m_values[id];
                hasPick = true;
            }
            break;
        }
        case Kind::Lookup:
            picked = static_cast<QComboBox *>(m_widget.data())->currentData();
            hasPick = true;
            break;
        default:
            break;
    }
    // If startEditing refuses, for a read-only link or a failed edit, the link drops the dirty
    // flag and puts the stored value back.
    if (!startEditing()) {
        m_dirty = false;
        load();
        return;
    }
    // Only line edits are checked while typing, so the frame turns red at the keystroke that makes
    // the text unreadable.
    if (m_kind == Kind::Edit) checkTyped();
    if (hasPick) {
        // Clicked choices go straight to the field, and the control then reloads to show what the
        // field now holds.
        guarded(m_widget, [&] { m_ds->field(m_field).setValue(picked); });
        load();
    }
}

QString DbLink::label() const {
    if (!m_widget) return m_field;
    const QString name = m_widget->accessibleName();
    return name.isEmpty() ? m_field : name;
}

std::optional<QVariant> DbLink::typedNow() const {
    const int f = m_ds->fieldIndex(m_field);
    // With no such field, or no control, the link reports a good null value.
    if (f < 0 || !m_widget) return QVariant();
    if (m_kind == Kind::Memo) {
        const QString text = static_cast<QPlainTextEdit *>(m_widget.data())->toPlainText();
        // Memo text is taken as it is, and an empty memo is null.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    const QString text = static_cast<QLineEdit *>(m_widget.data())->text();
    const ColType type = m_ds->fieldType(f);
    // Line edits are parsed by field type, with the decimals the mask allows. For example, mask
    // "#,##0.00" allows 2 decimals, so "1.234,567" is refused.
    return parseTyped(type, text, decimalsOf(type, m_mask));
}

void DbLink::checkTyped() {
    const bool valid = typedNow().has_value();
    // The stylesheet changes only when validity flips.
    if (valid == m_valid) return;
    m_valid = valid;
    m_widget->setStyleSheet(valid ? QString()
                                  : QStringLiteral("QLineEdit { border: 2px solid #d00000; }"));
}

void DbLink::commit() {
    // If nothing was typed, the control is gone, or the row isn't being edited, the dirty flag is
    // dropped and nothing is written.
    if (!m_dirty || !m_widget || !m_ds->isEditing()) {
        m_dirty = false;
        return;
    }
    const int f = m_ds->fieldIndex(m_field);
    if (f < 0) {
        m_dirty = false;
        return;
    }
    const std::optional<QVariant> value = typedNow();
    if (!value) {
        // Nothing the field cannot hold is ever sent: the text stays for the
        // operator to correct, and whatever asked for the value is stopped.
        checkTyped();
        // An over-limit number gets the money-limit message, and other bad text gets the general
        // one. Both name the field by its label on screen.
        if (m_kind == Kind::Edit &&
            overMoneyLimit(static_cast<QLineEdit *>(m_widget.data())->text()))
            throw DbError(moneyLimitMessage(label()));
        throw DbError(QStringLiteral("Valor inválido no campo \"%1\".").arg(label()));
    }
    // Cleared before the write, so a reload that the write triggers is not skipped by the dirty
    // check in load.
    m_dirty = false;
    m_ds->setFieldValue(f, *value);
}

void DbLink::setReadOnly(bool on) {
    m_readOnly = on;
    if (!m_widget) return;
    // Checks, radios and lookups stay clickable; for them m_readOnly takes effect through
    // startEditing.
    if (auto *e = qobject_cast<QLineEdit *>(m_widget)) e->setReadOnly(on);
    if (auto *m = qobject_cast<QPlainTextEdit *>(m_widget)) m->setReadOnly(on);
}

DbLink *DbLink::edit(QLineEdit *w, Dataset *ds, const QString &field, const QString &mask,
                     bool upperCase) {
    auto *l = new DbLink(Kind::Edit, w, ds, field);
    l->m_mask = mask;
    l->m_upper = upperCase;
    connect(w, &QLineEdit::textEdited, l, [l, w](const QString &t) {
        // The uppercase rewrite puts the cursor back where it was, since setText moves it to the
        // end.
        if (l->m_upper && t != t.toUpper()) {
            const int pos = w->cursorPosition();
            w->setText(t.toUpper());
            w->setCursorPosition(pos);
        }
        l->userChanged();
    });
    // Runs when the line edit loses focus or Return is pressed.
    connect(w, &QLineEdit::editingFinished, l, [l, w] {
        if (!l->m_dirty) return;
        // Left with text the field cannot take: it stays red until corrected;
        // the save names it.
        if (l->typedNow())
            guarded(w, [l] { l->commit(); });
        else
            l->checkTyped();
    });
    l->load();
    return l;
}

DbLink *DbLink::memo(QPlainTextEdit *w, Dataset *ds, const QString &field) {
    auto *l = new DbLink(Kind::Memo, w, ds, field);
    connect(w, &QPlainTextEdit::textChanged, l, [l] { l->userChanged(); });
    l->load();
    return l;
}

DbLink *DbLink::check(QCheckBox *w, Dataset *ds, const QString &field, const QVariant &on,
                      const QVariant &off) {
    auto *l = new DbLink(Kind::Check, w, ds, field);
    l->m_on = on;
    l->m_off = off;
    connect(w, &QCheckBox::clicked, l, [l] { l->userChanged(); });
    l->load();
    return l;
}

DbLink *DbLink::radio(QButtonGroup *g, Dataset *ds, const QString &field,
                      const QList<QVariant> &values) {
    // The link belongs to the first button's parent widget. An empty group gives no owner and no
    // widget, so load does nothing for that link.
    QWidget *owner = g->buttons().isEmpty() ? nullptr : g->buttons().first()->parentWidget();
    auto *l = new DbLink(Kind::Radio, owner, ds, field);
    l->m_group = g;
    l->m_values = values;
    // userChanged reads the checked id from the group itself rather than from the signal.
    connect(g, &QButtonGroup::idClicked, l, [l] { l->userChanged(); });
    l->load();
    return l;
}

DbLink *DbLink::lookup(QComboBox *w, Dataset *ds, const QString &keyField, Dataset *list,
                       const QString &listKey, const QString &listDisplay) {
    auto *l = new DbLink(Kind::Lookup, w, ds, keyField);
    l->m_list = list;
    l->m_listKey = listKey;
    l->m_listDisplay = listDisplay;
    connect(w, &QComboBox::activated, l, [l] { l->userChanged(); });
    // A reset of the list reloads the control. fillLookup then rebuilds the items if the list's
    // generation has changed.
    connect(list, &Dataset::reset, l, [l] { l->load(); });
    l->load();
    return l;
}

// A label has no operator signal, so the link only shows the value.
DbLink *DbLink::label(QLabel *w, Dataset *ds, const QString &field, const QString &mask) {
    auto *l = new DbLink(Kind::Label, w, ds, field);
    l->m_mask = mask;
    l->load();
    return l;
}

}  // namespace cr
