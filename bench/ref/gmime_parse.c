/* The floor for parsing: GMime 3 parses every mail of an mbox (or every .eml file of a folder),
 * decodes the Subject and From headers and the first text/plain part to UTF-8, and extracts
 * nothing. Prints the counts so that the work cannot be optimised away.
 *
 * Usage: gmime_parse MAILBOX|EMLFOLDER
 */
#include <gmime/gmime.h>

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static unsigned long long text_bytes, header_bytes, mails, parts;

static void find_text(GMimeObject* parent, GMimeObject* part, gpointer data) {
    (void)parent;
    GMimeTextPart** found = data;
    parts++;
    if (*found || !GMIME_IS_TEXT_PART(part) || g_mime_part_is_attachment(GMIME_PART(part)))
        return;
    if (g_mime_content_type_is_type(g_mime_object_get_content_type(part), "text", "plain"))
        *found = GMIME_TEXT_PART(part);
}

static void take_message(GMimeMessage* msg) {
    mails++;
    const char* subject = g_mime_message_get_subject(msg); /* decoded to UTF-8 by GMime */
    if (subject)
        header_bytes += strlen(subject);
    InternetAddressList* from = g_mime_message_get_from(msg);
    if (from) {
        char* text = internet_address_list_to_string(from, NULL, FALSE);
        if (text) {
            header_bytes += strlen(text);
            g_free(text);
        }
    }
    GDateTime* date = g_mime_message_get_date(msg);
    if (date)
        header_bytes += (unsigned long long)g_date_time_get_second(date);

    GMimeTextPart* text_part = NULL;
    g_mime_message_foreach(msg, find_text, &text_part);
    if (text_part) {
        char* text = g_mime_text_part_get_text(text_part); /* transfer-decoded, converted to UTF-8 */
        if (text) {
            text_bytes += strlen(text);
            g_free(text);
        }
    }
}

static int parse_stream(GMimeStream* stream, GMimeFormat format) {
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    g_mime_parser_set_format(parser, format);
    while (!g_mime_stream_eos(stream)) {
        GMimeMessage* msg = g_mime_parser_construct_message(parser, NULL);
        if (!msg)
            break;
        take_message(msg);
        g_object_unref(msg);
        if (format == GMIME_FORMAT_MESSAGE)
            break;
    }
    g_object_unref(parser);
    return 0;
}

static int compare_names(const void* a, const void* b) {
    return strcmp(*(char* const*)a, *(char* const*)b);
}

static int parse_folder(const char* path) {
    DIR* dir = opendir(path);
    if (!dir) {
        perror(path);
        return 1;
    }
    size_t count = 0, cap = 1024;
    char** names = malloc(cap * sizeof *names);
    struct dirent* e;
    while ((e = readdir(dir))) {
        size_t len = strlen(e->d_name);
        if (len < 4 || strcasecmp(e->d_name + len - 4, ".eml") != 0)
            continue;
        if (count == cap)
            names = realloc(names, (cap *= 2) * sizeof *names);
        names[count++] = strdup(e->d_name);
    }
    closedir(dir);
    qsort(names, count, sizeof *names, compare_names);
    for (size_t i = 0; i < count; i++) {
        char* file = g_build_filename(path, names[i], NULL);
        int fd = open(file, O_RDONLY);
        if (fd >= 0) {
            GMimeStream* stream = g_mime_stream_fs_new(fd);
            parse_stream(stream, GMIME_FORMAT_MESSAGE);
            g_object_unref(stream);
        }
        g_free(file);
        free(names[i]);
    }
    free(names);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s MAILBOX|EMLFOLDER\n", argv[0]);
        return 2;
    }
    g_mime_init();
    /* Converters held open keep glibc's charset modules loaded; otherwise every mail would load
     * and unload them again, and the program would measure the dynamic loader, not GMime. */
    static const char* const charsets[] = {"ISO-2022-JP", "SHIFT_JIS", "CP932", "EUC-JP", "ISO-8859-1"};
    for (size_t i = 0; i < sizeof charsets / sizeof *charsets; i++)
        (void)iconv_open("UTF-8", charsets[i]);
    struct stat st;
    int rc;
    if (stat(argv[1], &st) == 0 && S_ISDIR(st.st_mode)) {
        rc = parse_folder(argv[1]);
    } else {
        int fd = open(argv[1], O_RDONLY);
        if (fd < 0) {
            perror(argv[1]);
            return 1;
        }
        /* Read, not memory-mapped: a mapping would count the whole file as resident memory. */
        GMimeStream* stream = g_mime_stream_fs_new(fd);
        rc = parse_stream(stream, GMIME_FORMAT_MBOX);
        g_object_unref(stream);
    }
    printf("mails=%llu parts=%llu header_bytes=%llu text_bytes=%llu\n", mails, parts, header_bytes, text_bytes);
    g_mime_shutdown();
    return rc;
}
