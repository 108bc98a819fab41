// The texts of drvuninst's string table as UTF-8, for the tests that check
// what the program loads and shows (converted to the ANSI code page there).
#pragma once

#include "resources/resource.h"

#include <windows.h>

#include <string>

namespace testworld {

struct ExpectedTextEntry {
    int id;
    const char* utf8;
};

inline constexpr ExpectedTextEntry EXPECTED_TEXTS[] = {
    {IDS_RUN_KEY, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {IDS_INI_TEXT_SAMPLE, "@somefile.ini@sectionname@keyname"},
    {IDS_TRANSLATION_NOTE, "!!! Do not translate any values below 100 (from here up) !!!"},
    {IDS_EXIT_QUESTION, "終了してもよろしいですか？"},
    {IDS_NO_ADMINISTRATOR, "アドミニストレータ (管理者) 権限を持っていません。 アンインストールを続行できません。 システム管理者に連絡してください。"},
    {IDS_SPOOLER_UNSTABLE, "スプーラーが不安定です !\n再起動してアンインストールをもう一度実行してください。"},
    {IDS_BUILDING_DATABASE, "アンインストール用のデータベースを作成しています。\nこれにはしばらく時間がかかることがあります。"},
    {IDS_RESTART_NOW, "今､再起動する"},
    {IDS_RESTART_LATER, "あとで再起動する"},
    {IDS_ABOUT_MENU, "アプリケーションのバージョン情報(&A)..."},
    {IDS_DELETE_FOLDER_QUESTION, "このディレクトリーを削除してもよろしいですか: %s?"},
    {IDS_NO_SCRIPTS, "警告:アンインストール スクリプト (*.unm) の場所を特定できません。\nこれらのファイルなしではご使用のプリンタに関連するドライバファイルを完全に削除することはできませんが、アンインストールを続行します。"},
    {IDS_DEFAULT_REMOVED_NO_PRINTER, "警告: 通常使用するプリンタが削除されました。\nご使用のコンピュータにインストールされているプリンタはありません。"},
    {IDS_DEFAULT_REMOVED_NEW_DEFAULT, "通常使用するプリンタが削除されました。\n '%s' が新たに通常使用するプリンタに設定されました。"},
    {IDS_CAPTION, "アンインストール"},
    {IDS_UNINSTALL_BUTTON, "アンインストール(&U)"},
    {IDS_CANCEL_BUTTON, "キャンセル"},
    {IDS_LOADING_TITLE, "プリンタのアンインストールを読込み中..."},
    {IDS_ABOUT_CAPTION, "ボックスのバージョン情報"},
    {IDS_ABOUT_TITLE, "ORVANTAプリンタドライバ アンインストール ツール"},
    {IDS_ABOUT_NOTICE, "このツールの著作権は ORVANTA に帰属します。\n無断で複製・改変・再配布することはできません。"},
    {IDS_CLOSE_BUTTON, "閉じる(&C)"},
    {IDS_ROW_PROFILE, "アンインストール用のプロファイルを作成しています"},
    {IDS_ROW_ADDONS, "アドオンの削除"},
    {IDS_ROW_PRINTERS, "プリンタの削除"},
    {IDS_ROW_DRIVERS, "ドライバの削除"},
    {IDS_ROW_MONITORS, "モニタの削除"},
    {IDS_ROW_PROCESSORS, "プリントプロセッサの削除"},
    {IDS_ROW_SERVICES, "サービスの削除"},
    {IDS_ROW_REGISTRY, "レジストリ エントリー/INI/プログラム グループの削除"},
    {IDS_ROW_FILES, "ファイルの削除"},
    {IDS_SELECT_LABEL, "アンインストールするプリンタの選択(&S):"},
    {IDS_SELECT_WARNING, "警告 !\nプリンタをアンインストールする前にすべてのアプリケーションを終了してください。アプリケーションからアンインストールされたプリンタを使用すると､予期せぬ結果を招くことがあります。"},
    {IDS_COLUMN_NAME, "名前"},
    {IDS_COLUMN_DRIVER, "ドライバ"},
    {IDS_COLUMN_LOCATION, "ロケーション"},
    {IDS_LOCATION_LOCAL, "ローカル"},
    {IDS_COLUMN_DEFAULT, "既定値 (デフォルト)"},
    {IDS_COLUMN_DRIVER_TAG, "Spoolix"},
    {IDS_COLUMN_MASKED_NAME, "マスクされたプリンタ名"},
    {IDS_YES, "はい"},
    {IDS_NO, "いいえ"},
    {IDS_NOT_APPLICABLE, "(該当せず)"},
    {IDS_MENU_REMOVE_PRINTERS, "プリンタの削除"},
    {IDS_MENU_LARGE_ICONS, "大きいアイコン"},
    {IDS_MENU_SMALL_ICONS, "小さいアイコン"},
    {IDS_MENU_DETAILS, "詳細"},
    {IDS_MENU_SELECT_ALL, "すべて選択"},
    {IDS_ABOUT_VERSION, "バージョン "},
    {IDS_ABOUT_STAMP, "スタンプの作成"},
    {IDS_ABOUT_PLATFORM, "OS プラットフォーム"},
    {IDS_LOADING_ITEM, "(ローディング中)"},
    {IDS_REMOVAL_DONE, "プリンタのアンインストールが完了しました。"},
    {IDS_RESTART_QUESTION, "プリンタのアンインストールはほぼ終了しました。\nアンインストール処理を完了するには再起動してください。\n\n今、再起動しますか？"},
    {IDS_RESTART_FAILED, "アンインストールはシステムを再起動できなかったので､Windows を手動で再起動し､アンインストールを完了してください。"},
    {IDS_CANCEL_QUESTION, "アンインストールを中止しますか？"},
    {IDS_COMPANION_QUESTION, "アンインストールは､このシステムに Veilor プリンタドライバを見つけました。アンインストールを実行する前に、\n\n すべての Veilored プリンタを削除するために Veilor を起動することを推奨します\n。これによって使用されないすべてのプリンタファイルが正しく削除されます。\n\nVeilor を、今、実行しますか？"},
    {IDS_SPOOLER_UNAVAILABLE, "印刷スプーラサブシステムが使用可能になっていません。\nアンインストールを実行する前に再起動してください。"},
    {IDS_JOBS_QUESTION, "アンインストールは､プリンタの印刷待ち行列に\n進行中の印刷ジョブを見つけました: '%s'\n\n印刷ジョブを削除して、アンインストールを実行しますか？\n\nはい？印刷ジョブを削除します。\nいいえ？このままアンインストールを実行します。"},
    {IDS_SPOOLER_NOT_RESPONDING, "印刷スプーラサブシステムから反応がありません。\nアンインストールを再実行してください。\nこの問題が繰り返し起こる場合は、Windows を再起動してからアンインストールを実行してください。"},
    {IDS_DRIVER_REMOVED_BY_WIZARD, "警告: \nプリンタドライバはプリンタウィザードによって削除されました。\nORVANTA Pixora 880Nに関連するいくつかのファイルが存在します。\nファイルを削除するために次のダイアログでアンインストールボタンを選択してください。\nあるいは、キャンセルボタンを選択してください。"},
    {IDS_POPUP_VIEW, "表示"},
    {IDS_POPUP_REMOVE_PRINTERS, "プリンタの削除"},
    {IDS_POPUP_LARGE_ICONS, "大きいアイコン"},
    {IDS_POPUP_SMALL_ICONS, "小さいアイコン"},
    {IDS_POPUP_LIST, "リスト"},
    {IDS_POPUP_DETAILS, "詳細"},
    {IDS_POPUP_SELECT_ALL, "すべて選択"},
    {IDS_POPUP_MORE_DETAILS, "その他詳細..."},
};

// The texts of the backup a removal keeps (strings_backup.rc), beyond the
// table of ids 5001 to 5069.
inline constexpr ExpectedTextEntry EXPECTED_BACKUP_TEXTS[] = {
    {IDS_BACKUP_KEPT, "削除した項目のバックアップを次のフォルダに保存しました。\n%s\n\n元に戻すには、管理者としてこのフォルダを指定して drvuninstc --restore を実行してください。"},
    {IDS_BACKUP_SPACE_SHORT, "バックアップを保存するための空き領域が足りません (必要な領域: %s)。\nプリンタは何もアンインストールされていません。"},
    {IDS_BACKUP_NOT_MADE, "バックアップ用のフォルダを作成できません。\n%s\nプリンタは何もアンインストールされていません。"},
};

// A UTF-8 text in the process's ANSI code page.
inline std::string ToAnsi(const char* utf8)
{
    const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (wide <= 0)
        return "";
    std::wstring w(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &w[0], wide);
    const int narrow = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string a(static_cast<std::size_t>(narrow), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, &a[0], narrow, nullptr, nullptr);
    a.resize(static_cast<std::size_t>(narrow > 0 ? narrow - 1 : 0));
    return a;
}

// The expected text of an id in the ANSI code page; empty for an unknown id.
inline std::string ExpectedText(int id)
{
    for (const ExpectedTextEntry& e : EXPECTED_TEXTS) {
        if (e.id == id)
            return ToAnsi(e.utf8);
    }
    for (const ExpectedTextEntry& e : EXPECTED_BACKUP_TEXTS) {
        if (e.id == id)
            return ToAnsi(e.utf8);
    }
    return "";
}

} // namespace testworld
