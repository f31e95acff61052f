#pragma once

#include <QDate>
#include <QDialog>
#include <optional>

class QDateEdit;
class QGroupBox;

namespace cr {

struct Period {
    QDate from;
    QDate to;
};

// The period of a report or a summary: the run's period dialog asks for it
// (made on first use, over `parent`'s window, when start-up has not made
// it). Nothing when cancelled. The dialog keeps the dates last shown for the
// next call, also after "Cancelar"; the order of the dates is the caller's
// to check.
std::optional<Period> askPeriod(QWidget *parent);
// The dates the dialog keeps for the next call (today before any).
Period keptPeriod();
// The dialog askPeriod runs (null before the first is made).
class TfrmGeral;
TfrmGeral *runPeriodDialog();

// The period dialog: one for the whole run, hidden between calls, so it
// remembers the last period entered.
class TfrmGeral : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGeral(QWidget *parent = nullptr);
    ~TfrmGeral() override;

    // The pickers (the operator's and the tests' way in).
    QDateEdit *DTI;
    QDateEdit *DTF;
    QDate dti() const;
    QDate dtf() const;
    // 1 once a call has filled today's date (once per run).
    int tag() const { return m_tag; }

private:
    friend std::optional<Period> askPeriod(QWidget *parent);
    // The calling protocol: fills today once per run, shows the period and
    // button groups, runs modally, trims memory, hides the groups and
    // restores the height. True when closed with OK.
    bool run();

    int m_tag = 0;
    QGroupBox *m_text;
    QGroupBox *m_combo;
    QGroupBox *m_period;
    QGroupBox *m_buttons;
};

}  // namespace cr
