#pragma once

class QCoreApplication;

namespace lanque {

// Qt's own translations for the user's locale (the standard dialogs' "Open", "Cancel", "Look in"), from Qt's
// translations folder. A locale Qt has no translation for keeps the English texts.
void LoadQtTranslations(QCoreApplication& app);

}  // namespace lanque
