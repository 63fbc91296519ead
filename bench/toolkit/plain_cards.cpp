// The floor's cards written with plain Qt Widgets.
#include "plain_cards.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmora::bench {

namespace {

// Builds a tabbed window of cards from ordinary widgets and returns it with a flat list of its
// checkboxes. build_plain_cards makes a scroll area with one column per tab, and plain_card fills
// the column and adds each checkbox to that list. The list holds bare pointers to widgets the
// window owns, so they are valid only while the window lives.
QWidget* plain_card(int number, std::vector<QCheckBox*>& checkboxes) {
    auto* card = new QFrame;
    card->setFrameShape(QFrame::StyledPanel);
    auto* line = new QHBoxLayout(card);
    auto* icon = new QLabel;
    icon->setFixedSize(48, 48);
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* title = new QHBoxLayout;
    auto* name = new QLabel(QString("Program %1").arg(number));
    name->setToolTip("Версия 1.0");
    auto* version = new QLabel("1.0");
    version->setToolTip("Версия 1.0");
    auto* badge = new QLabel;
    badge->setFixedSize(32, 32);
    badge->setToolTip("Тихая установка");
    title->addWidget(name);
    title->addWidget(version);
    title->addStretch(1);
    title->addWidget(badge);
    texts->addLayout(title);
    auto* description = new QLabel("Описание программы");
    description->setWordWrap(true);
    description->setContentsMargins(10, 0, 0, 0);
    texts->addWidget(description);
    line->addLayout(texts, 1);
    auto* checkbox = new QCheckBox;
    line->addWidget(checkbox);
    checkboxes.push_back(checkbox);
    return card;
}

}  // namespace

PlainWindow build_plain_cards(int tabs, int cards_per_tab) {
    PlainWindow built{std::make_unique<QWidget>(), {}};
    built.window->resize(1200, 800);
    auto* layout = new QVBoxLayout(built.window.get());
    auto* strip = new QTabWidget;
    layout->addWidget(strip);
    for (int tab = 0; tab < tabs; ++tab) {
        auto* area = new QScrollArea;
        area->setWidgetResizable(true);
        auto* column_widget = new QWidget;
        // The fixed width overrides the resizable setting, so the column stays 700 wide in a wider
        // area, and the alignment set below centres it.
        column_widget->setFixedWidth(700);
        auto* column = new QVBoxLayout(column_widget);
        column->setSpacing(10);
        column->setContentsMargins(10, 10, 10, 10);
        for (int card = 0; card < cards_per_tab; ++card) {
            // Numbers run on across tabs: with 50 cards per tab, card 3 of tab 2 is number 103,
            // which is also its index in checkboxes.
            column->addWidget(plain_card(tab * cards_per_tab + card, built.checkboxes));
        }
        area->setWidget(column_widget);
        area->setAlignment(Qt::AlignHCenter);
        strip->addTab(area, QString("Category %1").arg(tab));
    }
    return built;
}

}  // namespace velmora::bench
