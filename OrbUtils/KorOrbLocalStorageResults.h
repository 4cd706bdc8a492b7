// Result codes of the local storage, in the interface facility (0x0004xxxx success, 0x8004xxxx failure):
// what the managed-directory selection and the file descriptions answer besides the common codes.
#pragma once

#include "platform/sysbase0/KorResult.h"

// A description points to an existing local file.
constexpr HRESULT LS_S_POINTED_FILE = static_cast<HRESULT>(0x00040A41u);
// A description points to no URL.
constexpr HRESULT LS_E_POINTED_URL_UNSET = static_cast<HRESULT>(0x80040A43u);
// A description points to a URL that is not a local file.
constexpr HRESULT LS_E_NOT_A_FILE_PATH = static_cast<HRESULT>(0x80040A44u);
// A description points to a local file that does not exist.
constexpr HRESULT LS_E_POINTED_FILE_NOT_FOUND = static_cast<HRESULT>(0x80040A45u);
// The wanted folder failed its check, or holds a sub-folder or an unreadable entry.
constexpr HRESULT LS_E_WANTED_DIRECTORY_UNUSABLE = static_cast<HRESULT>(0x80040A46u);
// The current folder holds files other than ".log" files: the local storage stays there.
constexpr HRESULT LS_E_CURRENT_DIRECTORY_NOT_EMPTY = static_cast<HRESULT>(0x80040A47u);
// The wanted folder holds files other than ".log" files.
constexpr HRESULT LS_E_WANTED_DIRECTORY_NOT_EMPTY = static_cast<HRESULT>(0x80040A48u);
// Success: the current folder is kept because it is not empty, the wanted folder being the custom one.
constexpr HRESULT LS_S_CURRENT_DIRECTORY_KEPT = static_cast<HRESULT>(0x00040A49u);
