"""The shipped firmware library: "firmware.cfg" with every key at the built-in values, and a flat
"firmware.zip" that holds the same description and no device image. A device is never erased for
an image the application does not have: updates from this library end with the missing-file
errors. Its stamp is 0, so a package the user imports (stamp 0 or more) is never replaced by it.
Written byte for byte the same on every run."""
import json
import os
import zipfile

STAMP = 0

# Key and value in the order the library reads them.
KEYS = [
    ("timestamp", STAMP),
    ("rq2firmware", 20210205), ("rq2bootloader", "2a24"),
    ("rq2AppFile", "rq2_slave-app-v"), ("rq2ZizoviFile", "rq2_slave-zizovi-v"),
    ("rq1nRF52Firmware", 20221108), ("rq1nRF52Bootloader", "2ca1"),
    ("rq1nRF52AppFile", "rq1nRF52-app-v"), ("rq1nRF52ZizoviFile", "rq1nRF52-zizovi-v"),
    ("rq1LightFirmware", 20221108), ("rq1LightBootloader", "2ca1"),
    ("rq1LightAppFile", "rq1light-app-v"), ("rq1LightZizoviFile", "rq1light-zizovi-v"),
    ("rq1LightStmFirmware", "0.5.1"), ("rq1LightStmFile", "rq1light-stm-"),
    ("rq1firmware", 20210205), ("rq1bootloader", "2a24"), ("rq1AppFile", "rq1_slave-app-v"),
    ("rq1Zizovi10kFile", "rq1_slave-zizovi-10kboot-v"), ("rq1ZizoviNewFile", "rq1_slave-zizovi-newboot-v"),
    ("rq1ZizoviOldFile", "rq1_slave-zizovi-oldboot-v"),
    ("rq1CubeFirmware", 20210205), ("rq1CubeBootloader", "2a24"), ("rq1CubeAppFile", "rq1-twin_slave-app-v"),
    ("rq1CubeZizovi10kFile", "rq1-twin_slave-zizovi-10kboot-v"),
    ("rq1CubeZizoviNewFile", "rq1-twin_slave-zizovi-newboot-v"),
    ("rq1CubeZizoviOldFile", "rq1-twin_slave-zizovi-oldboot-v"),
    ("rqZpoiFirmware", 20190329), ("zpoiBootloader", "0"), ("rqZpoiAppFile", "rq1-zpoi_slave-app_"),
    ("rqZpoiZizovi10kFile", "rq1-zpoi_slave-zizovi-10kboot"), ("rqZpoiZizoviNewFile", "rq1-zpoi_slave-zizovi-newboot"),
    ("rqZpoiZizoviOldFile", "rq1-zpoi_slave-zizovi-oldboot"),
    ("rqZpoi5Firmware", 20231128), ("zpoi5Bootloader", "2f4c"), ("rqZpoi5AppFile", "zpoi5-app_"),
    ("rqZpoi5ZizoviFile", "zpoi5-zizovi_"),
    ("remoteFirmware", 20210205), ("remoteFile", "ctrl-app-v"),
    ("newRemoteFirmware", 20221024), ("newRemoteFile", "ctrl2-app-v"),
    ("remoteProNordicFirmware", 20220111), ("remoteProNordicFile", "lorvane-app-v"),
    ("remoteProCypressFirmware", 20220125), ("remoteProCypressFile", "rqremotepro_"),
    ("zpoiFirmware", 0.37), ("zpoiFile", "zav-poi4-"),
    ("zpoi5Firmware", 0.08), ("zpoi5File", "zav-poi5-"),
]


def config_text():
    return json.dumps(dict(KEYS), indent=4) + "\n"


def make(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    text = config_text()
    with open(os.path.join(out_dir, "firmware.cfg"), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    with zipfile.ZipFile(os.path.join(out_dir, "firmware.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        entry = zipfile.ZipInfo("firmware.cfg", date_time=(2024, 1, 1, 0, 0, 0))
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = 0o644 << 16
        archive.writestr(entry, text)


if __name__ == "__main__":
    make(os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "assets", "firmware"))
