// The sending program's job reader: a UTF-8 INI file with comma texts, counts and Base64 passwords,
// then the message built from it (without attachments, whose paths the input would choose).
#include "FuzzCommon.h"

#include "TProjectFile.h"
#include "TSendMailFlow.h"
#include "TSendMailer.h"

KELTRA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::WriteTempFile(QStringLiteral("job.ini"), data, size);
    try {
        const std::unique_ptr<sender::TProjectFile> job = sender::TProjectFile::Load(path);
        sender::TMailData mail;
        mail.SetFrom(job->MailData.From().Name, job->MailData.From().Address);
        for (const sender::TMailAddressPair& p : job->MailData.To())
            mail.AddTo(p.Name, p.Address);
        for (auto it = job->MailData.Header().cbegin(); it != job->MailData.Header().cend(); ++it)
            mail.AddHeader(it.key(), it.value());
        mail.SetSubject(job->MailData.Subject());
        mail.SetBody(job->MailData.Body());
        sender::TSendMailerIndy10::BuildMessage(mail)->ToBytes(QStringLiteral("Relvox"));
    } catch (const Exception&) {
    }
    sender::TSendMailFlow::MaskPasswords(sender::TProjectFile::ReadText(path));
    fuzz::ClearTempDir();
    return 0;
}
