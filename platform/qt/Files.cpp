// The save/open file dialog and unbuffered file output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "qt/Gbk.h"
#include "qt/WindowImpl.h"

namespace {

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// "Text (*.txt)|*.txt|All (*.*)|*.*||", or one bare pattern such as "*.txt".
QStringList NameFilters(const QString& filter) {
    if (filter.isEmpty()) return {};
    if (!filter.contains(QLatin1Char('|'))) return {filter};
    QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        if (name.isEmpty() && patterns.isEmpty()) break;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << (name.contains(QLatin1Char('(')) ? name : name + " (" + patterns + ")");
    }
    return filters;
}

QString DefaultSuffix(QString extension) {
    if (extension.startsWith(QLatin1String("*."))) extension.remove(0, 2);
    if (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
    return extension;
}

// Tells files apart by their names only: guessing a type from a file's content blocks
// for good on a named pipe or a device in the folder shown.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override {
        return QFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QString::fromUtf8("文件夹");
        const QString file = QString::fromUtf8("文件");
        return info.suffix().isEmpty() ? file : info.suffix().toUpper() + ' ' + file;
    }
};

QByteArray LocalPath(LPCTSTR gbkName) { return QFile::encodeName(platform::gbk::Decode(gbkName)); }

}  // namespace

// ---------------------------------------------------------------- CFileDialog

INT_PTR CFileDialog::DoModal() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return IDCANCEL;
    QWidget* parent = platform::WidgetOf(m_pParentWnd);
    QWidget* owner = parent ? parent->window() : platform::ModalOwner();
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Qt's own title for the mode ("另存为" when saving), in the window's font.
    if (owner) dialog.setFont(owner->font());
    NameOnlyIconProvider iconProvider;
    dialog.setIconProvider(&iconProvider);
    dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(m_bOpenFileDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = NameFilters(platform::gbk::Decode(m_strFilter.Bytes()));
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(DefaultSuffix(platform::gbk::Decode(m_strDefExt.Bytes())));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(m_dwFlags & OFN_OVERWRITEPROMPT));
    // It opens where the proposed name points, a bare name in the current folder (not in
    // the folder another run of the dialog remembered).
    const QFileInfo proposed(QDir::current(), platform::gbk::Decode(m_strFileName.Bytes()));
    dialog.setDirectory(proposed.absolutePath());
    if (!m_strFileName.IsEmpty()) dialog.selectFile(proposed.fileName());

    if (platform::RunModalWidget(dialog, owner) != QDialog::Accepted ||
        dialog.selectedFiles().isEmpty())
        return IDCANCEL;
    const std::string path = platform::gbk::Encode(dialog.selectedFiles().first());
    m_strPathName.Assign(path.data(), path.size());
    return IDOK;
}

CString CFileDialog::GetFileName() const {
    if (m_strPathName.IsEmpty()) return m_strFileName;
    const std::string& path = m_strPathName.Bytes();
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return CString(name.data(), static_cast<int>(name.size()));
}

// ---------------------------------------------------------------- files

std::string platform::FileErrorReason(long osError) {
    return platform::gbk::Encode(Reason(static_cast<int>(osError)));
}

CFile::~CFile() { Close(); }

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    Close();
    int flags = O_CLOEXEC;
    if (nOpenFlags & modeReadWrite)
        flags |= O_RDWR;
    else if (nOpenFlags & modeWrite)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (nOpenFlags & modeCreate)
        flags |= (nOpenFlags & modeNoTruncate) ? O_CREAT : O_CREAT | O_TRUNC;

    // The open never waits (a named pipe without a reader would block the window for
    // good). A file to be created is a regular file: a named pipe, a device or a folder
    // by that name is refused before anything is written.
    const bool regularOnly = (nOpenFlags & modeCreate) != 0;
    const QByteArray path = LocalPath(lpszFileName);
    struct stat info;
    int cause = CFileException::none;
    int error = 0;
    if (regularOnly && ::stat(path.constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        cause = CFileException::notRegularFile;
    } else {
        const int fd = ::open(path.constData(), flags | O_NONBLOCK | O_NOCTTY, 0666);
        if (fd < 0) {
            error = errno;
            // ENXIO: a named pipe without a reader, a socket or a device without its driver.
            if (error == ENXIO && regularOnly) cause = CFileException::notRegularFile;
        } else if (::fstat(fd, &info) != 0) {
            error = errno;
            ::close(fd);
        } else if (regularOnly && !S_ISREG(info.st_mode)) {
            cause = CFileException::notRegularFile;
            ::close(fd);
        } else {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            m_fd = fd;
        }
    }
    if (m_fd < 0) {
        if (pError) {
            pError->m_cause = cause;
            pError->m_lOsError = error;
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    m_strFileName = lpszFileName;
    return TRUE;
}

BOOL CFile::Write(const void* lpBuf, UINT nCount) {
    const char* bytes = static_cast<const char*>(lpBuf);
    size_t left = nCount;
    int error = m_fd < 0 ? EBADF : 0;
    while (error == 0 && left > 0) {
        const ssize_t written = ::write(m_fd, bytes, left);
        if (written < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        bytes += written;
        left -= static_cast<size_t>(written);
    }
    if (error == 0) return TRUE;
    platform::ShowMessage(QString::fromUtf8("写入文件 %1 时出错：%2")
                              .arg(platform::gbk::Decode(m_strFileName.Bytes()), Reason(error)),
                          MB_ICONEXCLAMATION);
    return FALSE;
}

void CFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}
