#pragma once
// Where the program is and where its scripts are: the working folder, the
// ordered search folders, the launch folder and the program's own path.
#include <filesystem>
#include <string>
#include <vector>

class k_FileSystem {
public:
    // From the program's own path. On a file-system failure "Error: " and the
    // message go to standard error and the folder list stays empty.
    explicit k_FileSystem(const std::string& program_path_text);

    std::string pwd() const;
    std::string list_paths() const;
    void add_path(const std::string& name);
    void del_path(const std::string& name);
    std::string find_a_path(const std::string& name) const;
    std::string qualify_filename(const std::string& name) const;
    void set_working_folder(const std::string& name);
    std::filesystem::path qualify_file_path(const std::string& name) const;
    // The canonical folder of name; one that cannot be found is said as typed
    // (the name the user gave, when it differs: "nosuch : Folder not found!").
    std::filesystem::path qualify_folder_path(const std::string& name, const std::string& typed = "") const;

    // The listing of a folder: "." (or nothing) is the working folder; another
    // name is resolved as a change of folder resolves it.
    std::string ls(const std::string& name) const;
    static std::string list_folder(const std::filesystem::path& folder);

    bool valid() const { return !folders.empty(); }
    const std::filesystem::path& working_folder() const { return folders.front(); }
    void restore_working_folder(const std::filesystem::path& p) { folders.front() = p; }
    const std::filesystem::path& launch() const { return launch_folder; }
    const std::string& program() const { return program_path; }

private:
    std::filesystem::path resolve_folder_like_cd(const std::string& name) const;
    // Whether p is a folder; a failure to tell is said as name's
    // ("name : Cannot read the folder, permission denied!").
    static bool is_folder(const std::string& name, const std::filesystem::path& p);

    std::vector<std::filesystem::path> folders;
    std::filesystem::path launch_folder;
    std::string default_extension = ".lua";
    std::string program_path;
};
