#include "KorvalenEditor.h"

void KorvalenEditor::showPresetMenu() {}

void KorvalenEditor::showSavePresetDialog (bool) {}

void KorvalenEditor::showSlotMenu() {}

void KorvalenEditor::showModuleMenu (int) {}

void KorvalenEditor::showAccidentsMenu() {}

void KorvalenEditor::exportManual() {}

void KorvalenEditor::runPresetAction (bool, std::function<void()> action)
{
    {
        const UndoStep step (&processor);
        action();
    }
    refresh();
}
