/*
 * Walks a DOS path down a drive's host directory one component at a time and reports how far it
 * got. The root is checked and resolved to its real path first, because link targets are later
 * compared with it. Each step finds the entry's host spelling, takes its attributes and resolves
 * it if it is a link. Errors that mean a broken drive end the walk as a fault, the others as a
 * missing file or path. Nothing is kept between calls, so an answer holds only for the moment of
 * the walk.
 */
#include "platform/hostside/host_lookup.h"

#include <cerrno>
#include <vector>

#include "platform/dosbase/dos_errors.h"

namespace voltab::hostside {

namespace {

Lookup fault(int error) {
    Lookup l;
    l.found = hostlink::Found::fault;
    l.error = error;
    return l;
}

bool is_plain_error(int error) {
    // The DOS code passed here has no effect on the result, as only `drive_fault` is read.
    return !dosbase::classify_errno(error, dosbase::dos_error::file_not_found).drive_fault;
}

// The host name in `directory` for the DOS component `name`: 0, ENOENT, or another errno;
// `drive_fault` where that errno is the drive's fault whatever it is.
int find_entry(HostFs& fs, const std::string& directory, const std::string& name,
               std::string& found, bool& drive_fault) {
    drive_fault = false;
    struct stat st {};
    // lstat, not stat, so that a link counts as an entry even when its target is gone; the caller
    // resolves it.
    int error = fs.lstat(dosbase::join_host(directory, name), st);
    if (error == 0) {
        found = name;
        return 0;
    }
    if (error != ENOENT) {
        return error;
    }
    std::vector<std::string> names;
    error = fs.list_directory(directory, names);
    if (error != 0) {
        // Makes the caller report a fault even where is_plain_error would accept this errno.
        drive_fault = listing_fault(error);
        return error;
    }
    bool any = false;
    for (const std::string& candidate : names) {
        // The smallest match wins whatever order the listing has: of "readme.txt" and
        // "README.TXT", the latter, since capitals sort first.
        if (dosbase::equal_ignoring_case(candidate, name) && (!any || candidate < found)) {
            found = candidate;
            any = true;
        }
    }
    return any ? 0 : ENOENT;
}

}  // namespace

bool listing_fault(int error) {
    return error != ENOENT && error != ENOTDIR && error != EACCES && error != EPERM;
}

int root_fault(HostFs& fs, const std::string& root, struct stat& st) {
    int error = fs.stat(root, st);
    if (error == 0 && !S_ISDIR(st.st_mode)) {
        error = ENOENT;
    }
    // Whatever stops the drive's own directory makes the drive unusable.
    if (error != 0 && is_plain_error(error)) {
        return ENOENT;
    }
    return error;
}

int root_fault(HostFs& fs, const std::string& root) {
    struct stat st {};
    return root_fault(fs, root, st);
}

Lookup lookup_host(HostFs& fs, const std::string& root, const dosbase::DosPath& path) {
    struct stat st {};
    int error = root_fault(fs, root, st);
    if (error != 0) {
        return fault(error);
    }
    std::string real_root;
    error = fs.real_path(root, real_root);
    if (error != 0) {
        return fault(is_plain_error(error) ? ENOENT : error);
    }

    // `current` stays free of symbolic links: it starts at the real root, and a link is replaced
    // by its real path before the walk descends.
    std::string current = real_root;
    for (size_t i = 0; i < path.size(); ++i) {
        bool last = i + 1 == path.size();
        Lookup missing;
        // For A\B\C with B absent: no_path, `matched` 1 and `host_path` the directory of A. With
        // only C absent: no_file and `matched` 2.
        missing.found = last ? hostlink::Found::no_file : hostlink::Found::no_path;
        missing.host_path = current;
        missing.matched = i;

        std::string name;
        bool drive_fault = false;
        error = find_entry(fs, current, path[i], name, drive_fault);
        if (error == ENOENT && !drive_fault) {
            return missing;
        }
        if (error != 0) {
            if (!drive_fault && is_plain_error(error)) {
                Lookup l = missing;
                l.found = hostlink::Found::no_path;
                l.error = error;
                return l;
            }
            return fault(error);
        }
        std::string next = dosbase::join_host(current, name);
        error = fs.lstat(next, st);
        if (error == 0 && S_ISLNK(st.st_mode)) {
            std::string target;
            error = fs.real_path(next, target);
            if (error == 0 && !dosbase::path_within(target, real_root)) {
                // A link out of the drive is not followed, nor is its place offered for a
                // new file.
                Lookup l = missing;
                l.found = hostlink::Found::no_path;
                l.leaves_drive = true;
                return l;
            }
            if (error == 0) {
                next = target;
                // `st` still describes the link itself; the directory check below and the caller
                // need its target's attributes.
                error = fs.stat(next, st);
            }
        }
        if (error != 0) {
            if (is_plain_error(error)) {
                return missing;  // a dangling link, or an entry gone meanwhile
            }
            return fault(error);
        }
        if (!last && !S_ISDIR(st.st_mode)) {
            Lookup l = missing;
            l.found = hostlink::Found::no_path;
            return l;
        }
        current = next;
    }
    // An empty path skips the loop and yields the root, with `st` as root_fault filled it.
    Lookup l;
    l.found = hostlink::Found::yes;
    l.host_path = current;
    l.matched = path.size();
    l.st = st;
    return l;
}

}  // namespace voltab::hostside
