#include "screens/shell/role_switch.h"

#include "api.h"
#include "icons.h"
#include "theme.h"
#include "kit/form_dialog.h"
#include "widgets/snack.h"

#include <QPushButton>
#include <QVBoxLayout>

Task<QString> chooseRole(QWidget *context)
{
    auto *dialog = new FormDialog(context, QStringLiteral("Rol tanlang"));
    dialog->setMinimumWidth(340);
    auto chosen = std::make_shared<QString>();
    const QString active = Api::I().role();
    for (const QString &role : Api::I().roles()) {
        auto *option = new QPushButton(roleLabel(role), dialog);
        option->setProperty("variant", "text");
        option->setIcon(themeIcon(role == active ? Icon::RadioChecked : Icon::RadioUnchecked, &Palette::accent, 22));
        option->setIconSize(QSize(22, 22));
        option->setStyleSheet(QStringLiteral("text-align: left; padding: 10px 12px; color: %1;")
                                  .arg(palette().ink.name()));
        option->setCheckable(false);
        option->setProperty("roleCode", role);
        QObject::connect(option, &QPushButton::clicked, dialog, [dialog, chosen, role] {
            *chosen = role;
            dialog->finish(true);
        });
        dialog->addWidget(option);
    }
    return dialog->present().map<QString>(context, [chosen](bool) { return *chosen; });
}

void runRoleSwitch(QWidget *context, std::function<void()> onReload)
{
    chooseRole(context).then(context, [context, onReload = std::move(onReload)](const QString &role) {
        if (role.isEmpty() || role == Api::I().role())
            return;
        Api::I().switchRole(role).then(context, [context, onReload, role] {
            // The reload may take the page down; the message goes to its window.
            QWidget *window = context->window();
            if (onReload)
                onReload();
            snack(window, QStringLiteral("Rol almashtirildi: %1").arg(roleLabel(role)));
        }, [context](const Failure &failure) {
            if (const ApiException *refusal = failure.api())
                snack(context, refusal->message());
        });
    }, [](const Failure &) {});
}
