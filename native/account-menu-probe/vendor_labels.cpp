// The outside app's own menu labels, one row per language it ships.
#include "native/account-menu-probe/menu_reader.h"

namespace probe {

const std::string_view kVendorAccountMenuLabels = R"labels([
{"settings": "Einstellungen", "usage": "Nutzung", "logOut": "Abmelden", "switchOrganization": "Organisation wechseln"},
{"settings": "Settings", "usage": "Usage", "logOut": "Log out", "switchOrganization": "Switch organization"},
{"settings": "Configuración", "usage": "Uso", "logOut": "Cerrar sesión", "switchOrganization": "Cambiar organización"},
{"settings": "Ajustes", "usage": "Uso", "logOut": "Cerrar sesión", "switchOrganization": "Cambiar organización"},
{"settings": "Paramètres", "usage": "Utilisation", "logOut": "Se déconnecter", "switchOrganization": "Changer d'organisation"},
{"settings": "सेटिंग्स", "usage": "उपयोग", "logOut": "लॉग आउट करें", "switchOrganization": "संगठन बदलें"},
{"settings": "Pengaturan", "usage": "Penggunaan", "logOut": "Keluar", "switchOrganization": "Beralih organisasi"},
{"settings": "Impostazioni", "usage": "Utilizzo", "logOut": "Esci", "switchOrganization": "Cambia organizzazione"},
{"settings": "設定", "usage": "使用量", "logOut": "ログアウト", "switchOrganization": "組織を切り替える"},
{"settings": "설정", "usage": "사용량", "logOut": "로그아웃", "switchOrganization": "조직 전환"},
{"settings": "Configurações", "usage": "Uso", "logOut": "Sair", "switchOrganization": "Alternar organização"}
])labels";

}  // namespace probe
