// SPDX-License-Identifier: MIT
#include "compiler/compile_pipeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "common/atomic_save.h"
#include "common/bounded_file.h"
#include "common/xml_document.h"
#include "compiler/configuration.h"
#include "compiler/mqtt_area.h"
#include "compiler/parameter_block.h"
#include "text/string_table.h"

namespace kt {

Compile_Error Document_Parse_Error(Compile_Document document, const Xml_Load_Result& loaded)
{
    Compile_Error error;
    // A well-formed document with something before its root, or one in an encoding that is not
    // read, is not "not valid XML": it cannot be read, and the detail says why.
    const bool well_formed =
        loaded.fault == Xml_Load_Fault::Before_Root || loaded.fault == Xml_Load_Fault::Foreign_Encoding;
    error.kind = well_formed ? Compile_Error::Kind::Unreadable : Compile_Error::Kind::Not_Xml;
    error.document = document;
    error.detail = loaded.error;
    return error;
}

namespace {

Compile_Error File_Error(const QString& path, const QString& detail)
{
    Compile_Error error;
    error.kind = Compile_Error::Kind::File_Not_Written;
    error.path = path;
    error.detail = detail;
    return error;
}

} // namespace

Build_Outcome Build_Bank_Images(const Compile_Documents& documents)
{
    pugi::xml_document par_gen;
    if (documents.par_gen) {
        const Xml_Load_Result loaded = Load_Xml_Bytes(*documents.par_gen, par_gen);
        if (!loaded.ok) {
            Build_Outcome outcome;
            outcome.error = Document_Parse_Error(Compile_Document::Par_Gen, loaded);
            return outcome;
        }
    }
    pugi::xml_document topics;
    if (documents.topics) {
        const Xml_Load_Result loaded = Load_Xml_Bytes(*documents.topics, topics);
        if (!loaded.ok) {
            Build_Outcome outcome;
            outcome.error = Document_Parse_Error(Compile_Document::Topics, loaded);
            return outcome;
        }
    }
    return Build_Bank_Images(documents.par_gen ? &par_gen : nullptr, documents.topics ? &topics : nullptr);
}

Build_Outcome Build_Bank_Images(const pugi::xml_document* par_gen, const pugi::xml_document* topics)
{
    Build_Outcome outcome;
    Parameter_Block block;
    TMQTT mqtt;
    block.Init_Parameter_Block();
    Init_MQTT_Record(mqtt);

    if (par_gen) {
        const pugi::xml_node root = Document_Root(*par_gen);
        block.Load_ParGen_Parameters(root);
        Load_MQTT_Parameters(mqtt, root);
    }
    if (Compile_Error error = Load_Topic_Lists(mqtt, topics)) {
        outcome.error = error;
        return outcome;
    }

    block.Set_MQTT_Area_Address(MQTT_Area_Base);

    if (mqtt.Area_Size > MQTT_Area_Limit) {
        outcome.error.kind = Compile_Error::Kind::Area_Too_Large;
        outcome.error.document = Compile_Document::Topics;
        outcome.error.size = mqtt.Area_Size;
        outcome.error.limit = MQTT_Area_Limit;
        return outcome;
    }
    // The writer fills every byte of the area in order, so the buffer need not be cleared first.
    QByteArray bank2(mqtt.Area_Size, Qt::Uninitialized);
    const qint64 written = Emit_MQTT_Area(mqtt, MQTT_Area_Base, 0, bank2, MQTT_Area_Limit);
    Q_ASSERT(written == mqtt.Area_Size);
    bank2.truncate(std::max<qint64>(written, 0));

    QByteArray bank1(Parameter_Block::Size, '\0');
    block.Emit_Parameter_Block(bank1, 0);

    outcome.ok = true;
    outcome.images.bank1 = std::move(bank1);
    outcome.images.bank2 = std::move(bank2);
    return outcome;
}

namespace {

constexpr char Bank1_Name[] = "bank1.bin";
constexpr char Bank2_Name[] = "bank2.bin";

Compile_Error Folder_Error(Compile_Error::Kind kind, const QString& path, const QString& detail = {})
{
    Compile_Error error;
    error.kind = kind;
    error.path = path;
    error.detail = detail;
    return error;
}

int Pretend(const Pair_Fault& fault, const char* step)
{
    return fault ? fault(step) : 0;
}

#ifndef Q_OS_WIN

QString Errno_Text(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// The type of a folder entry, the entry itself (a link is not followed); 0 when it is absent.
mode_t Entry_Type(const QString& path)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Writes a new file, flushed to the disk; 0 or the system error.
int Write_New_File(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int error = 0;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += n;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

void Sync_Folder(const QString& path)
{
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Names that only the pair writer uses.
bool Is_Pair_Name(const QString& name)
{
    return name == QLatin1String(Bank1_Name) || name == QLatin1String(Bank2_Name) || name.startsWith(u".pair-");
}

QStringList Folder_Entries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
}

// Leftovers of a write that was killed: ".NAME.pair-*" folders beside the output folder. One
// that was killed after the exchange may still hold entries of the folder that had not yet been
// moved back (sub-folders); they return first, then the leftover goes.
// The names in a folder that start with prefix, compared as the file system spells them (no
// character of the prefix is a wildcard); none when the folder cannot be read.
QStringList Entries_Starting_With(const QString& folder, const QString& prefix)
{
    QStringList names;
    DIR* const dir = ::opendir(Native(folder).constData());
    if (dir == nullptr)
        return names;
    const QByteArray start = Native(prefix);
    while (const dirent* entry = ::readdir(dir)) {
        if (QByteArrayView(entry->d_name).startsWith(start))
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

void Clear_Leftovers(const QString& parent, const QString& name, const QString& out_dir)
{
    for (const QString& folder : Entries_Starting_With(parent, QStringLiteral(".%1.pair-").arg(name))) {
        const QString path = QDir(parent).filePath(folder);
        if (Entry_Type(path) != S_IFDIR)
            continue;
        if (Entry_Type(out_dir) == S_IFDIR) {
            for (const QString& entry : Folder_Entries(path)) {
                const QString target = QDir(out_dir).filePath(entry);
                if (!Is_Pair_Name(entry) && Entry_Type(target) == 0)
                    ::rename(Native(QDir(path).filePath(entry)).constData(), Native(target).constData());
            }
        }
        QDir(path).removeRecursively();
    }
}

// A fresh, empty folder beside the output folder, with the output folder's permissions.
QString Make_Fresh_Folder(const QString& parent, const QString& prefix, const QString& out_dir, int& error)
{
    struct stat out_st {};
    const bool has_mode = ::stat(Native(out_dir).constData(), &out_st) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(parent).filePath(
            prefix + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (::mkdir(Native(path).constData(), 0777) == 0) {
            if (has_mode)
                ::chmod(Native(path).constData(), out_st.st_mode & 07777);
            error = 0;
            return path;
        }
        if (errno != EEXIST) {
            error = errno;
            return {};
        }
    }
    error = EEXIST;
    return {};
}

// Puts an entry of the old folder into the fresh one without touching the old: a hard link of a
// file (a copy where links cannot be made), the same symbolic link. Folders and anything else
// cannot be carried in one step; they are moved after the exchange.
bool Carry_Entry(const QString& from, const QString& to, mode_t type)
{
    if (type == S_IFREG) {
        if (::link(Native(from).constData(), Native(to).constData()) == 0)
            return true;
        return QFile::copy(from, to);
    }
    if (type == S_IFLNK) {
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(Native(from).constData(), target.data(), static_cast<size_t>(target.size()));
        if (n < 0 || n >= target.size())
            return false;
        target.truncate(n);
        return ::symlink(target.constData(), Native(to).constData()) == 0;
    }
    return false;
}

// Holds an exclusive lock on a folder while the pair is written, so that two writers never clear
// each other's fresh folder. The lock goes with the process, however it ends.
class Folder_Lock final {
  public:
    explicit Folder_Lock(const QString& path) : Fd(::open(Native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (Fd >= 0)
            while (::flock(Fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~Folder_Lock()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    Folder_Lock(const Folder_Lock&) = delete;
    Folder_Lock& operator=(const Folder_Lock&) = delete;

  private:
    int Fd;
};

// Where two folders cannot change places: the images replace the old ones one after the other;
// a failure of the second puts the old first image back.
Compile_Error Replace_One_By_One(const QString& fresh, const QString& out_dir, const QString& shown_dir,
                                 const Pair_Fault& fault)
{
    const QString new1 = QDir(fresh).filePath(QLatin1String(Bank1_Name));
    const QString new2 = QDir(fresh).filePath(QLatin1String(Bank2_Name));
    const QString old1 = QDir(out_dir).filePath(QLatin1String(Bank1_Name));
    const QString old2 = QDir(out_dir).filePath(QLatin1String(Bank2_Name));
    const QString kept1 = QDir(fresh).filePath(QStringLiteral(".pair-old-bank1.bin"));
    const bool had_old1 =
        Entry_Type(old1) == S_IFREG && ::link(Native(old1).constData(), Native(kept1).constData()) == 0;

    if (::rename(Native(new1).constData(), Native(old1).constData()) != 0)
        return File_Error(QDir(shown_dir).filePath(QLatin1String(Bank1_Name)), Errno_Text(errno));
    int error = Pretend(fault, "second rename");
    if (error == 0 && ::rename(Native(new2).constData(), Native(old2).constData()) != 0)
        error = errno;
    if (error != 0) {
        if (had_old1)
            ::rename(Native(kept1).constData(), Native(old1).constData());
        else
            ::unlink(Native(old1).constData());
        return File_Error(QDir(shown_dir).filePath(QLatin1String(Bank2_Name)), Errno_Text(error));
    }
    return {};
}

Compile_Error Write_Pair(const QString& shown_dir, const Bank_Images& images, const Pair_Fault& fault)
{
    const QString out_dir = QDir::cleanPath(QFileInfo(shown_dir).absoluteFilePath());
    const QFileInfo out_info(out_dir);
    const QString parent = out_info.absolutePath();
    const QString name = out_info.fileName();
    const mode_t out_type = Entry_Type(out_dir);
    if (out_type == S_IFLNK)
        return Folder_Error(Compile_Error::Kind::Folder_Refused, shown_dir, Link_Refused_Reason());
    if (name.isEmpty() || (out_type != 0 && out_type != S_IFDIR) || !QDir().mkpath(parent))
        return Folder_Error(Compile_Error::Kind::Folder_Not_Created, shown_dir);

    const Folder_Lock lock(parent);
    Clear_Leftovers(parent, name, out_dir);
    const bool existed = Entry_Type(out_dir) == S_IFDIR;
    for (const char* image : {Bank1_Name, Bank2_Name}) {
        const QString path = QDir(out_dir).filePath(QLatin1String(image));
        const mode_t type = Entry_Type(path);
        if (type == S_IFLNK)
            return File_Error(QDir(shown_dir).filePath(QLatin1String(image)), Link_Refused_Reason());
        if (type != 0 && type != S_IFREG)
            return File_Error(QDir(shown_dir).filePath(QLatin1String(image)), QStringLiteral("it is not a file"));
    }

    int error = Pretend(fault, "fresh folder");
    QString fresh =
        error == 0 ? Make_Fresh_Folder(parent, QStringLiteral(".%1.pair-").arg(name), out_dir, error) : QString();
    // Where nothing can be made beside the output folder (a parent that is not writable, as for
    // an output folder given on the command line), the pair is made inside it and replaces the
    // old images one after the other.
    const bool inside = fresh.isEmpty() && existed && (error == EACCES || error == EROFS || error == EPERM);
    if (inside) {
        for (const QString& stale :
             QDir(out_dir).entryList({QStringLiteral(".pair-*")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks))
            QDir(QDir(out_dir).filePath(stale)).removeRecursively();
        fresh = Make_Fresh_Folder(out_dir, QStringLiteral(".pair-"), out_dir, error);
    }
    if (fresh.isEmpty())
        return error == EACCES || error == EROFS || error == EPERM
                   ? Folder_Error(Compile_Error::Kind::Folder_Refused, shown_dir, Errno_Text(error))
                   : Folder_Error(Compile_Error::Kind::Folder_Not_Created, shown_dir);
    // Whatever happens from here, the fresh folder (or the old one, once exchanged) goes.
    struct Remove_Folder final {
        QString path;
        ~Remove_Folder() { QDir(path).removeRecursively(); }
    } const remove_fresh{fresh};

    for (const auto& [image, bytes] : {std::pair{Bank1_Name, &images.bank1}, std::pair{Bank2_Name, &images.bank2}}) {
        error = Pretend(fault, image);
        if (error == 0)
            error = Write_New_File(QDir(fresh).filePath(QLatin1String(image)), *bytes);
        if (error != 0)
            return File_Error(QDir(shown_dir).filePath(QLatin1String(image)), Errno_Text(error));
    }

    if (inside)
        return Replace_One_By_One(fresh, out_dir, shown_dir, fault);
    if (!existed) {
        Sync_Folder(fresh);
        error = Pretend(fault, "exchange");
        if (error == 0 && ::rename(Native(fresh).constData(), Native(out_dir).constData()) != 0)
            error = errno;
        if (error != 0)
            return Folder_Error(Compile_Error::Kind::Folder_Refused, shown_dir, Errno_Text(error));
        Sync_Folder(parent);
        return {};
    }

    QStringList move_after;
    for (const QString& entry : Folder_Entries(out_dir)) {
        if (Is_Pair_Name(entry))
            continue;
        const QString from = QDir(out_dir).filePath(entry);
        const mode_t type = Entry_Type(from);
        if (type != S_IFREG && type != S_IFLNK)
            move_after.append(entry);
        else if (!Carry_Entry(from, QDir(fresh).filePath(entry), type))
            return Folder_Error(Compile_Error::Kind::Folder_Refused, shown_dir,
                                QStringLiteral("%1 cannot be kept: %2").arg(entry, Errno_Text(errno)));
    }
    Sync_Folder(fresh);

    error = Pretend(fault, "exchange");
    if (error == 0 &&
        ::renameat2(AT_FDCWD, Native(fresh).constData(), AT_FDCWD, Native(out_dir).constData(), RENAME_EXCHANGE) != 0)
        error = errno;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
        return Replace_One_By_One(fresh, out_dir, shown_dir, fault);
    if (error != 0)
        return Folder_Error(Compile_Error::Kind::Folder_Refused, shown_dir, Errno_Text(error));
    Sync_Folder(parent);
    // The fresh path now holds the old folder: its sub-folders move over, then it goes.
    for (const QString& entry : move_after)
        ::rename(Native(QDir(fresh).filePath(entry)).constData(), Native(QDir(out_dir).filePath(entry)).constData());
    return {};
}

#else

// Without a way to exchange two folders: both images are written out in full first, then replace
// the old files one after the other; a failure of the second puts the old first image back.
Compile_Error Write_Pair(const QString& out_dir, const Bank_Images& images, const Pair_Fault& fault)
{
    if (Is_Link(out_dir))
        return Folder_Error(Compile_Error::Kind::Folder_Refused, out_dir, Link_Refused_Reason());
    if (!QFileInfo(out_dir).isDir() && !QDir().mkpath(out_dir))
        return Folder_Error(Compile_Error::Kind::Folder_Not_Created, out_dir);
    const QDir dir(out_dir);
    const QString path1 = dir.filePath(QLatin1String(Bank1_Name));
    const QString path2 = dir.filePath(QLatin1String(Bank2_Name));
    for (const QString& path : {path1, path2}) {
        if (Is_Link(path))
            return File_Error(path, Link_Refused_Reason());
    }
    QSaveFile file1(path1);
    QSaveFile file2(path2);
    const auto prepare = [&](QSaveFile& file, const QByteArray& bytes, const char* step) -> QString {
        if (Pretend(fault, step) != 0)
            return QStringLiteral("write failed");
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        if (QString error = Write_All(file, bytes); !error.isEmpty())
            return error;
        if (!file.flush())
            return file.errorString();
        return {};
    };
    if (QString error = prepare(file1, images.bank1, Bank1_Name); !error.isEmpty())
        return File_Error(path1, error);
    if (QString error = prepare(file2, images.bank2, Bank2_Name); !error.isEmpty())
        return File_Error(path2, error);
    const File_Read old_bank1 = Read_Bounded_File(path1);
    if (!file1.commit())
        return File_Error(path1, file1.errorString());
    if (Pretend(fault, "second rename") != 0 || !file2.commit()) {
        file2.cancelWriting();
        if (old_bank1.status == File_Read_Status::Ok)
            Atomic_Save(path1, old_bank1.bytes);
        else
            QFile::remove(path1);
        return File_Error(path2, QStringLiteral("write failed"));
    }
    return {};
}

#endif

} // namespace

Compile_Error Write_Bank_Files(const QString& out_dir, const Bank_Images& images, const Pair_Fault& fault)
{
    return Write_Pair(out_dir, images, fault);
}

Compile_Outcome Compile_Configuration(const QString& conf_dir, const QString& pargen_file, const QString& topic_file,
                                      const kt::String_Table& strings, const QString& out_dir)
{
    // A configuration folder that is a link could lead anywhere: nothing is read from it or
    // written into it.
    if (Is_Link(conf_dir)) {
        Compile_Outcome outcome;
        outcome.error =
            Format_Compile_Error(Folder_Error(Compile_Error::Kind::Folder_Refused, conf_dir, Link_Refused_Reason()),
                                 strings, QDir::toNativeSeparators(pargen_file), QDir::toNativeSeparators(topic_file));
        return outcome;
    }
    const Loaded_Configuration configuration(pargen_file, topic_file);
    return Compile_Configuration(configuration, conf_dir, strings, out_dir);
}

Compile_Outcome Compile_Configuration(const Loaded_Configuration& configuration, const QString& conf_dir,
                                      const kt::String_Table& strings, const QString& out_dir)
{
    Compile_Outcome outcome;
    const auto fail = [&](const Compile_Error& error) {
        outcome.error = Format_Compile_Error(error, strings, QDir::toNativeSeparators(configuration.Par_Gen().path),
                                             QDir::toNativeSeparators(configuration.Topics().path));
        return outcome;
    };
    if (Is_Link(conf_dir))
        return fail(Folder_Error(Compile_Error::Kind::Folder_Refused, conf_dir, Link_Refused_Reason()));

    // The images are built once; the first fault, if any, comes from the same build.
    if (Compile_Error error = configuration.First_Error())
        return fail(error);
    const Bank_Images& images = configuration.Built().images;

    const QString target = out_dir.isEmpty() ? QDir(conf_dir).filePath(QStringLiteral("bin")) : out_dir;
    if (Compile_Error error = Write_Bank_Files(target, images))
        return fail(error);

    outcome.ok = true;
    outcome.bank1_path = QDir(target).filePath(QStringLiteral("bank1.bin"));
    outcome.bank2_path = QDir(target).filePath(QStringLiteral("bank2.bin"));
    return outcome;
}

} // namespace kt
