// The texts of drvuninst's string table as UTF-8, for the tests that check
// what the program loads and shows (converted to the ANSI code page there).
#pragma once

#include <windows.h>

#include <string>

namespace testworld {

struct ExpectedTextEntry {
    int id;
    const char* utf8;
};

inline constexpr ExpectedTextEntry EXPECTED_TEXTS[] = {
    {5001, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {5002, "@somefile.ini@sectionname@keyname"},
    {5003, "!!! Do not translate any values below 100 (from here up) !!!"},
    {5004, "終了してもよろしいですか？"},
    {5005, "アドミニストレータ (管理者) 権限を持っていません。 アンインストールを続行できません。 システム管理者に連絡してください。"},
    {5006, "スプーラーが不安定です !\n再起動してアンインストールをもう一度実行してください。"},
    {5007, "アンインストール用のデータベースを作成しています。\nこれにはしばらく時間がかかることがあります。"},
    {5008, "今､再起動する"},
    {5009, "あとで再起動する"},
    {5010, "アプリケーションのバージョン情報(&A)..."},
    {5011, "このディレクトリーを削除してもよろしいですか: %s?"},
    {5012, "警告:アンインストール スクリプト (*.unm) の場所を特定できません。\nこれらのファイルなしではご使用のプリンタに関連するドライバファイルを完全に削除することはできませんが、アンインストールを続行します。"},
    {5013, "警告: 通常使用するプリンタが削除されました。\nご使用のコンピュータにインストールされているプリンタはありません。"},
    {5014, "通常使用するプリンタが削除されました。\n '%s' が新たに通常使用するプリンタに設定されました。"},
    {5015, "アンインストール"},
    {5016, "アンインストール(&U)"},
    {5017, "キャンセル"},
    {5018, "プリンタのアンインストールを読込み中..."},
    {5019, "ボックスのバージョン情報"},
    {5020, "ORVANTAプリンタドライバ アンインストール ツール"},
    {5021, "このツールの著作権は ORVANTA に帰属します。\n無断で複製・改変・再配布することはできません。"},
    {5022, "閉じる(&C)"},
    {5023, "アンインストール用のプロファイルを作成しています"},
    {5024, "アドオンの削除"},
    {5025, "プリンタの削除"},
    {5026, "ドライバの削除"},
    {5027, "モニタの削除"},
    {5028, "プリントプロセッサの削除"},
    {5029, "サービスの削除"},
    {5030, "レジストリ エントリー/INI/プログラム グループの削除"},
    {5031, "ファイルの削除"},
    {5032, "アンインストールするプリンタの選択(&S):"},
    {5033, "警告 !\nプリンタをアンインストールする前にすべてのアプリケーションを終了してください。アプリケーションからアンインストールされたプリンタを使用すると､予期せぬ結果を招くことがあります。"},
    {5034, "名前"},
    {5035, "ドライバ"},
    {5036, "ロケーション"},
    {5037, "ローカル"},
    {5038, "既定値 (デフォルト)"},
    {5039, "Spoolix"},
    {5040, "マスクされたプリンタ名"},
    {5041, "はい"},
    {5042, "いいえ"},
    {5043, "(該当せず)"},
    {5044, "プリンタの削除"},
    {5045, "大きいアイコン"},
    {5046, "小さいアイコン"},
    {5047, "詳細"},
    {5048, "すべて選択"},
    {5049, "バージョン "},
    {5050, "スタンプの作成"},
    {5051, "OS プラットフォーム"},
    {5052, "(ローディング中)"},
    {5053, "プリンタのアンインストールが完了しました。"},
    {5054, "プリンタのアンインストールはほぼ終了しました。\nアンインストール処理を完了するには再起動してください。\n\n今、再起動しますか？"},
    {5055, "アンインストールはシステムを再起動できなかったので､Windows を手動で再起動し､アンインストールを完了してください。"},
    {5056, "アンインストールを中止しますか？"},
    {5057, "アンインストールは､このシステムに Veilor プリンタドライバを見つけました。アンインストールを実行する前に、\n\n すべての Veilored プリンタを削除するために Veilor を起動することを推奨します\n。これによって使用されないすべてのプリンタファイルが正しく削除されます。\n\nVeilor を、今、実行しますか？"},
    {5058, "印刷スプーラサブシステムが使用可能になっていません。\nアンインストールを実行する前に再起動してください。"},
    {5059, "アンインストールは､プリンタの印刷待ち行列に\n進行中の印刷ジョブを見つけました: '%s'\n\n印刷ジョブを削除して、アンインストールを実行しますか？\n\nはい？印刷ジョブを削除します。\nいいえ？このままアンインストールを実行します。"},
    {5060, "印刷スプーラサブシステムから反応がありません。\nアンインストールを再実行してください。\nこの問題が繰り返し起こる場合は、Windows を再起動してからアンインストールを実行してください。"},
    {5061, "警告: \nプリンタドライバはプリンタウィザードによって削除されました。\nORVANTA Pixora 880Nに関連するいくつかのファイルが存在します。\nファイルを削除するために次のダイアログでアンインストールボタンを選択してください。\nあるいは、キャンセルボタンを選択してください。"},
    {5062, "表示"},
    {5063, "プリンタの削除"},
    {5064, "大きいアイコン"},
    {5065, "小さいアイコン"},
    {5066, "リスト"},
    {5067, "詳細"},
    {5068, "すべて選択"},
    {5069, "その他詳細..."},
};

// The texts of the backup a removal keeps (strings_backup.rc), beyond the
// table of ids 5001 to 5069.
inline constexpr ExpectedTextEntry EXPECTED_BACKUP_TEXTS[] = {
    {5136, "削除した項目のバックアップを次のフォルダに保存しました。\n%s\n\n元に戻すには、管理者としてこのフォルダを指定して drvuninstc --restore を実行してください。"},
    {5137, "バックアップを保存するための空き領域が足りません (必要な領域: %s)。\nプリンタは何もアンインストールされていません。"},
    {5138, "バックアップ用のフォルダを作成できません。\n%s\nプリンタは何もアンインストールされていません。"},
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
