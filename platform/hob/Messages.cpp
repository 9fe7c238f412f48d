/*
 * Keeps the reader's messages as UTF-8 and hands them out in code page 932. text converts the
 * whole table once, on its first call, and returns references into that static array afterwards.
 * The path-carrying messages convert only their fixed parts, on every call, and put the caller's
 * path bytes between them unconverted.
 */
#include "platform/hob/Messages.h"

#include "compat/windows.h"

#include <array>

namespace hob::messages {

namespace {

// Indexed by messages::Id, so the entries must keep the enum's order and count.
const char* const kUtf8[MessageCount] = {
    "ファイルのシークに失敗しました。",
    "読み取りサイズが大きすぎます。",
    "ファイルの読み込みに失敗しました。",
    "書き込みサイズが大きすぎます。",
    "ファイルの書き込みに失敗しました。",
    "ファイル名が空です。",
    "ファイルのフルパス名が取得できませんでした。",
    "開いていないストリームから読み込もうとしました。",
    "ファイルヘッダーの識別子が合っていません。",
    "ファイルヘッダーのバージョンが合っていません。",
    "ファイル内のブロック数が正しくありません。",
    "ブロックの読み込み・登録に失敗しました。",
    "全ブロック末尾位置が合っていません。",
    "ブロック割り当てテーブルの読み込みに失敗しました。",
    "ルートコレクションの読み込みに失敗しました。",
    "コレクションデータのブロック情報を取得できませんでした。",
    "コレクション内の子要素数が大きすぎます。",
    "プロパティ数が多すぎます。",
    "プロパティ名の位置が正しくありません。",
    "読み込んだ子要素をコレクションへ追加できませんでした。",
    "ルートコレクションが読み込まれていません。",
    "ブロックと関連づけられていないコレクションが見つかりました。",
    "コレクションの読み取りに失敗しました。",
    "アーカイブ内パス指定が空です。",
    "アーカイブ内パス指定は必ず/や\\で始まらなければなりません。",
    "パス名に使用できない文字が含まれています。",
    "ブロック情報を取得できませんでした。",
};

std::string toCp932(const char* utf8)
{
    std::string out;
    compat::utf8ToCodePage(932, utf8, out);
    return out;
}

std::string framed(const char* before, const std::string& path, const char* after)
{
    return toCp932(before) + path + toCp932(after);
}

} // namespace

const std::string& text(Id id)
{
    // A function-local static is initialised exactly once, even if first calls race, so every call
    // returns the same strings.
    static const std::array<std::string, MessageCount> table = [] {
        std::array<std::string, MessageCount> t;
        for (int i = 0; i < MessageCount; ++i)
            t[static_cast<size_t>(i)] = toCp932(kUtf8[i]);
        return t;
    }();
    // No range check: id must be below MessageCount.
    return table[static_cast<size_t>(id)];
}

std::string cannotOpenFile(const std::string& path) { return framed("ファイル'", path, "'が開けませんでした。"); }
std::string invalidArchivePath(const std::string& path) { return framed("アーカイブ内パス指定'", path, "'が無効です。"); }
std::string invalidResourceName(const std::string& path) { return framed("リソース名'", path, "'が無効です。"); }
std::string resourceNotFound(const std::string& path) { return framed("リソース'", path, "'が見つかりません。"); }
std::string resourceWithoutContent(const std::string& path)
{
    return framed("内容が取得できないリソース'", path, "'が指定されました。");
}

} // namespace hob::messages
