// The archive reader's messages as code page 932 bytes. The texts are part of the
// interface; each is converted from its UTF-8 source once, on first use.
#pragma once

#include <string>

namespace hob::messages {

enum Id {
    Seek,
    ReadTooLarge,
    Read,
    WriteTooLarge,
    Write,
    EmptyFileName,
    NoFullPath,
    NotOpen,
    BadMagic,
    BadVersion,
    BadBlockCount,
    BadBlock,
    BadBlockEnd,
    NoTable,
    NoRoot,
    NoCollectionBlock,
    TooManyChildren,
    TooManyProperties,
    BadNamePosition,
    CannotAddChild,
    RootNotLoaded,
    CollectionWithoutBlock,
    CollectionReadFailed,
    EmptyArchivePath,
    ArchivePathMustStartWithSeparator,
    BadPathCharacter,
    NoBlockInfo,
    MessageCount
};

// The cp932 bytes of a message.
const std::string& text(Id id);

// Messages that carry a path: the path bytes are inserted as they stand.
std::string cannotOpenFile(const std::string& path);        // ファイル'...'が開けませんでした。
std::string invalidArchivePath(const std::string& path);    // アーカイブ内パス指定'...'が無効です。
std::string invalidResourceName(const std::string& path);   // リソース名'...'が無効です。
std::string resourceNotFound(const std::string& path);      // リソース'...'が見つかりません。
std::string resourceWithoutContent(const std::string& path); // 内容が取得できないリソース'...'が指定されました。

} // namespace hob::messages
