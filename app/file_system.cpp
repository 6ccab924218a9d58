/*
 * Turns the names a user types into folder and file paths, and holds the ordered folder list that
 * scripts are sought in. The front of that list is the working folder, and the lookups, pwd and
 * the relative names all start from it. Folder names pass through qualify_folder_path, which
 * demands an existing folder, before the list is changed, so a refused name leaves the list as it
 * was. File-system errors in resolving or listing a folder are reworded by folder_failure into an
 * APPception carrying the user's own wording.
 */
#include "app/file_system.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <iostream>

#include "base/exceptions.hpp"
#include "base/listing_stream.hpp"

namespace fs = std::filesystem;

namespace {
bool has_separator(const std::string& s) { return s.find_first_of("/\\") != std::string::npos; }

// A failure of the file system said as the folder's: "/no/such : Folder not
// found!", "/root : Cannot read the folder, permission denied!".
[[noreturn]] void folder_failure(const std::string& name, const std::error_code& ec) {
    // A path that runs through a plain file, such as notes.txt/sub, gives not_a_directory and is
    // reported like a missing folder.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        throw APPception(name + " : Folder not found!");
    std::string why = ec.message();
    // The cast keeps tolower defined for bytes above 127, which a plain char may hold as negative
    // values.
    if (!why.empty()) why.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(why.front())));
    throw APPception(name + " : Cannot read the folder, " + why + "!");
}
}  // namespace

k_FileSystem::k_FileSystem(const std::string& program_path_text) {
    try {
        fs::path p(program_path_text);
        launch_folder = fs::current_path();
        p = p.is_absolute() ? fs::canonical(p) : fs::canonical(launch_folder / p);
        launch_folder = fs::canonical(launch_folder);
        program_path = p.generic_string();
        p.remove_filename();
        // Pushed twice on purpose: set_working_folder overwrites the front entry, while the second
        // keeps the program's folder searchable afterwards.
        folders.push_back(p);
        folders.push_back(p);
    } catch (const fs::filesystem_error& e) {
        std::cerr << "Error: " << e.what() << "\n";
        // The empty list is what valid() tests; working_folder() takes the front, so it must not
        // be called after this failure.
        folders.clear();
        program_path.clear();
    }
}

fs::path k_FileSystem::qualify_file_path(const std::string& name) const {
    if (name.empty()) throw APPception("Empty path string!");
    // Relative names, with or without a folder, are the working folder's; an
    // absolute name stays as it is.
    fs::path p = working_folder() / name;
    // The extension is appended as text: lens becomes lens.lua, while lens.txt stays.
    if (!p.has_extension()) p += default_extension;
    return p;
}

fs::path k_FileSystem::qualify_folder_path(const std::string& name, const std::string& typed) const {
    if (name.empty()) throw APPception("Empty path string!");
    // Only a name with a leading dot is joined to the working folder here. Another relative name
    // is resolved by canonical against the process's current directory, which k_Interface::cd
    // moves along with the working folder.
    const fs::path p = name.front() == '.' ? working_folder() / name : fs::path(name);
    std::error_code ec;
    fs::path canonical = fs::canonical(p, ec);
    if (ec) folder_failure(typed.empty() ? name : typed, ec);
    return canonical;
}

bool k_FileSystem::is_folder(const std::string& name, const fs::path& p) {
    std::error_code ec;
    const bool folder = fs::is_directory(p, ec);
    if (ec) folder_failure(name, ec);
    return folder;
}

fs::path k_FileSystem::resolve_folder_like_cd(const std::string& name) const {
    // The prefix ties a bare name to the working folder: lenses becomes ./lenses, and an empty
    // name becomes the working folder itself. The unprefixed name still goes along for the
    // messages.
    const std::string n = (name.empty() || !has_separator(name)) ? "./" + name : name;
    const fs::path p = qualify_folder_path(n, name);
    if (!is_folder(name, p)) throw APPception(name + " : Not a folder!");
    return p;
}

void k_FileSystem::set_working_folder(const std::string& name) {
    // Resolving throws before the assignment, so a bad name keeps the old folder. The process's
    // own directory is not moved here.
    folders.front() = resolve_folder_like_cd(name);
}

void k_FileSystem::add_path(const std::string& name) {
    const fs::path p = qualify_folder_path(name);
    if (!is_folder(name, p)) throw APPception(name + " : Not a folder!");
    if (std::find(folders.begin(), folders.end(), p) != folders.end()) return;
    // Inserted just behind the working folder, so the latest addition is searched first: adding A,
    // then B gives working folder, B, A.
    folders.insert(folders.begin() + 1, p);
}

void k_FileSystem::del_path(const std::string& name) {
    const fs::path p = qualify_folder_path(name);
    const auto it = std::find(folders.begin(), folders.end(), p);
    if (it == folders.end()) throw APPception(name + " : Not in list!");
    if (it == folders.begin()) throw APPception("Cannot remove the working folder!");
    folders.erase(it);
}

std::string k_FileSystem::find_a_path(const std::string& name) const {
    const fs::path p = qualify_file_path(name);
    // A name with a folder names that one file: it is there or it is not.
    if (has_separator(name)) return fs::exists(p) ? fs::canonical(p).generic_string() : "";
    // A bare name is sought through the folders, the working folder first.
    const fs::path file = p.filename();
    for (const auto& folder : folders) {
        const fs::path candidate = folder / file;
        if (fs::exists(candidate)) return fs::canonical(candidate).generic_string();
    }
    // An empty result means not found; run_user_setup relies on it to skip an absent start-up
    // file.
    return "";
}

std::string k_FileSystem::qualify_filename(const std::string& name) const {
    // weakly_canonical accepts a path whose last parts do not exist, so a file still to be created
    // can be qualified too.
    return fs::weakly_canonical(fs::absolute(qualify_file_path(name))).generic_string();
}

std::string k_FileSystem::pwd() const { return working_folder().generic_string(); }

std::string k_FileSystem::list_paths() const {
    k_oStringStrm s;
    s << "Paths:";
    for (const auto& f : folders) s << "\n " << f.generic_string();
    return s.str();
}

std::string k_FileSystem::ls(const std::string& name) const {
    const fs::path folder = name.empty() || name == "." ? working_folder() : resolve_folder_like_cd(name);
    try {
        return list_folder(folder);
    } catch (const fs::filesystem_error& e) {
        // folder_failure never returns, so no path leaves this function without a value.
        folder_failure(name.empty() ? std::string(".") : name, e.code());
    }
}

std::string k_FileSystem::list_folder(const fs::path& folder) {
    std::vector<std::string> dirs, files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // One entry whose status cannot be read (a link loop, say) is listed as
        // a plain entry instead of failing the whole listing.
        std::error_code ec;
        const bool is_dir = entry.is_directory(ec) && !ec;
        (is_dir ? dirs : files).push_back(entry.path().filename().generic_string());
    }
    // Directory iteration has no specified order; sorting makes the listing repeatable, by
    // character code, so B comes before a.
    std::sort(dirs.begin(), dirs.end());
    std::sort(files.begin(), files.end());
    k_oStringStrm s;
    s << folder.generic_string() << ":";
    for (const auto& d : dirs)
        if (d.front() != '.') s << "\n (D) " << d;
    for (const auto& f : files)
        if (f.front() != '.') s << "\n     " << f;
    return s.str();
}
