#!/usr/bin/env python3
"""Writes the sample order mails of examples/mail (run once; the files are kept in the repository)."""
import os
from email.message import EmailMessage
from email.policy import compat32
from email.utils import formataddr, format_datetime
from email.header import Header
from email import charset as cs
import datetime

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mail")
os.makedirs(here, exist_ok=True)
jst = datetime.timezone(datetime.timedelta(hours=9))

orders = [
    ("20261201-0001", "山田 太郎", "taro.yamada@example.jp", "有機緑茶 静岡産 100g", 3, "iso-2022-jp", "7bit", None),
    ("20261201-0002", "佐藤 花子", "hanako.sato@example.co.jp", "南部鉄器 急須 0.6L", 1, "utf-8", "base64", None),
    ("20261202-0003", "鈴木 一郎", "ichiro@example.ne.jp", "京都 抹茶 缶入り 30g", 5, "shift_jis", "8bit", None),
    ("20261203-0004", "髙橋 美咲", "misaki.takahashi@example.jp", "波佐見焼 湯呑み ①番柄", 2, "utf-8", "quoted-printable",
     ("注文書.pdf", b"%PDF-1.4\n% sample order sheet\n")),
    ("20261204-0005", "田中 健", "ken.tanaka@example.com", "ほうじ茶 ティーバッグ 20包", 10, "iso-2022-jp", "7bit", None),
]

def body(o):
    no, name, addr, item, qty = o[:5]
    return (f"{name} 様\n\nこの度はオンラインショップをご利用いただき、誠にありがとうございます。\n"
            f"以下の内容でご注文を承りました。\n\n"
            f"【ご注文番号】{no}\n【お名前】{name}\n【メールアドレス】{addr}\n"
            f"【商品名】{item}\n【数量】{qty}\n\n"
            f"お届けまで今しばらくお待ちください。\n\n--\n茶の葉オンラインショップ\nshop@example.jp\n")

for i, o in enumerate(orders, 1):
    no, name, addr, item, qty, charset, cte, attach = o
    text = body(o)
    from email.mime.text import MIMEText
    from email.mime.multipart import MIMEMultipart
    from email.mime.application import MIMEApplication
    c = cs.Charset(charset)
    c.header_encoding = cs.BASE64
    c.body_encoding = {"7bit": None, "8bit": None, "base64": cs.BASE64, "quoted-printable": cs.QP}[cte]
    part = MIMEText(text, "plain", c)
    if cte in ("7bit", "8bit"):
        # Raw bytes of the charset, as mailers write them.
        del part["Content-Transfer-Encoding"]
        part["Content-Transfer-Encoding"] = cte
    if attach:
        msg = MIMEMultipart(boundary="----=_Part_" + no.replace("-", "_"))
        msg.attach(part)
        a = MIMEApplication(attach[1], "pdf")
        a.add_header("Content-Disposition", "attachment", filename=("utf-8", "", attach[0]))
        msg.attach(a)
    else:
        msg = part
    hc = "iso-2022-jp" if charset == "iso-2022-jp" else "utf-8"
    msg["From"] = Header("茶の葉オンラインショップ", hc).encode() + " <shop@example.jp>"
    msg["To"] = Header(name, hc).encode() + f" <{addr}>"
    msg["Subject"] = Header(f"【茶の葉】ご注文ありがとうございます（{no}）", hc, header_name="Subject")
    msg["Date"] = format_datetime(datetime.datetime(2026, 12, i, 9 + i, 15, 0, tzinfo=jst))
    msg["Message-ID"] = f"<{no}@shop.example.jp>"
    data = msg.as_bytes(policy=compat32.clone(linesep="\r\n"))
    with open(os.path.join(here, f"order-{i:02d}.eml"), "wb") as f:
        f.write(data)
