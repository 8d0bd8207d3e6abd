// The file dialog and the file error where they are the same on both systems: what the
// program hands the dialog and the path it gives back; the error's sentence.
#include <cstdio>
#include <string>

#include "core/WindowLayer.h"
#include "platform/Window.h"

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName,
                         DWORD dwFlags, LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CDialog(0, pParentWnd),
      m_bOpenFileDialog(bOpenFileDialog),
      m_strDefExt(lpszDefExt),
      m_strFileName(lpszFileName),
      m_dwFlags(dwFlags),
      m_strFilter(lpszFilter) {}

CString CFileDialog::GetPathName() const { return m_strPathName; }

// "无法打开文件 NAME：REASON", in GBK.
BOOL CFileException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    // 无法打开文件, the full-width colon, 不是普通文件
    static const char kCannotOpen[] = "\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE ";
    static const char kColon[] = "\xA3\xBA";
    static const char kNotRegularFile[] = "\xB2\xBB\xCA\xC7\xC6\xD5\xCD\xA8\xCE\xC4\xBC\xFE";
    if (pnHelpContext) *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0) return FALSE;
    const std::string reason = m_cause == notRegularFile
                                   ? std::string(kNotRegularFile)
                                   : platform::FileErrorReason(m_lOsError);
    std::snprintf(lpszError, nMaxError, "%s%s%s%s", kCannotOpen, m_strFileName.Bytes().c_str(),
                  kColon, reason.c_str());
    return TRUE;
}
