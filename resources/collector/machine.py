# --- machine readings ---


class Machine:
    def __init__(self):
        self.cpu = None
        self.net = None
        self.net_at = None
        self.processes = {}
        self.process_at = None
        self.rapl = {}
        self.ticks = os.sysconf("SC_CLK_TCK") if hasattr(os, "sysconf") else 100
        self.page = os.sysconf("SC_PAGE_SIZE") if hasattr(os, "sysconf") else 4096
        self.linux = os.path.isfile("/proc/stat")

    def machine(self):
        name = platform.system() + " " + platform.release()
        # /etc/os-release is often a link, which the reader does not follow.
        text = read_text("/etc/os-release") or read_text("/usr/lib/os-release")
        if text:
            for line in text.splitlines():
                if line.startswith("PRETTY_NAME="):
                    name = line.split("=", 1)[1].strip().strip('"') or name
        return {"hostname": socket.gethostname(), "os": name}

    def system(self, at):
        system = {
            "logical_cpus": os.cpu_count() or 0,
            "load_average": list(os.getloadavg()) if hasattr(os, "getloadavg") else [],
            "temperatures": [],
            "gpus": [],
            "power_sources": [],
            "energy_scope": "measured_components",
        }
        if not self.linux:
            return system
        cpu = self.cpu_percent()
        if cpu is not None:
            system["cpu_percent"] = cpu
        memory = self.memory()
        if memory:
            system["memory_total_bytes"], system["memory_used_bytes"] = memory
        uptime = read_text("/proc/uptime")
        if uptime:
            try:
                system["uptime_seconds"] = float(uptime.split()[0])
            except (ValueError, IndexError):
                pass
        temperatures, package = self.temperatures()
        system["temperatures"] = temperatures
        if package is not None:
            system["cpu_celsius"] = package
        system["gpus"] = self.gpus()
        sources = self.power_sources(at)
        system["power_sources"] = sources
        components = [s["watts"] for s in sources if s["source"] == "rapl"]
        if components:
            system["component_watts"] = round(sum(components), 2)
        rates = self.network(at)
        if rates:
            system["network_rx_bytes_per_second"], system["network_tx_bytes_per_second"] = rates
        processes = self.busiest(at)
        if processes is not None:
            system["processes"] = processes
        return system

    def cpu_percent(self):
        text = read_text("/proc/stat")
        if not text:
            return None
        fields = text.splitlines()[0].split()
        if fields[0] != "cpu":
            return None
        try:
            values = [int(v) for v in fields[1:]]
        except ValueError:
            return None
        idle = values[3] + (values[4] if len(values) > 4 else 0)
        total = sum(values[:8])
        previous, self.cpu = self.cpu, (idle, total)
        if previous is None or total <= previous[1]:
            return None
        busy = (total - previous[1]) - (idle - previous[0])
        return round(100.0 * busy / (total - previous[1]), 1)

    @staticmethod
    def memory():
        text = read_text("/proc/meminfo")
        if not text:
            return None
        values = {}
        for line in text.splitlines():
            parts = line.split()
            if len(parts) >= 2 and parts[1].isdigit():
                values[parts[0].rstrip(":")] = int(parts[1]) * 1024
        if "MemTotal" not in values or "MemAvailable" not in values:
            return None
        return float(values["MemTotal"]), float(values["MemTotal"] - values["MemAvailable"])

    @staticmethod
    def temperatures():
        found = []
        package = None
        try:
            chips = sorted(os.listdir("/sys/class/hwmon"))
        except OSError:
            chips = []
        for chip in chips:
            base = os.path.join("/sys/class/hwmon", chip)
            source = read_text(os.path.join(base, "name")) or chip
            try:
                inputs = sorted(n for n in os.listdir(base) if n.startswith("temp") and n.endswith("_input"))
            except OSError:
                continue
            for name in inputs:
                value = read_number(os.path.join(base, name))
                if value is None:
                    continue
                celsius = round(value / 1000.0, 1)
                if not -40 < celsius < 150:
                    continue
                sensor = name[: -len("_input")]
                label = read_text(os.path.join(base, sensor + "_label")) or sensor
                found.append({"name": label, "source": source, "celsius": celsius,
                              "sensor_id": "%s-%s:%s" % (source, chip, sensor)})
                if source in ("coretemp", "k10temp", "zenpower", "cpu_thermal") and (
                        package is None or label.lower().startswith(("package", "tctl", "tdie"))):
                    package = celsius
        if not found:
            try:
                zones = sorted(os.listdir("/sys/class/thermal"))
            except OSError:
                zones = []
            for zone in zones:
                if not zone.startswith("thermal_zone"):
                    continue
                value = read_number(os.path.join("/sys/class/thermal", zone, "temp"))
                kind = read_text(os.path.join("/sys/class/thermal", zone, "type")) or zone
                if value is None:
                    continue
                celsius = round(value / 1000.0, 1)
                if not -40 < celsius < 150:
                    continue
                found.append({"name": kind, "source": "thermal", "celsius": celsius, "sensor_id": "thermal:" + zone})
                if kind in ("x86_pkg_temp", "cpu-thermal", "cpu_thermal") or (package is None and "cpu" in kind.lower()):
                    package = celsius
        return found[:32], package

    @staticmethod
    def gpus():
        found = []
        try:
            cards = sorted(n for n in os.listdir("/sys/class/drm") if n.startswith("card") and "-" not in n)
        except OSError:
            return found
        for card in cards:
            device = os.path.join("/sys/class/drm", card, "device")
            busy = read_number(os.path.join(device, "gpu_busy_percent"))
            if busy is None:
                continue
            gpu = {"name": card, "percent": busy, "sensor_id": "drm:" + card}
            try:
                for chip in os.listdir(os.path.join(device, "hwmon")):
                    base = os.path.join(device, "hwmon", chip)
                    gpu["name"] = read_text(os.path.join(base, "name")) or card
                    temp = read_number(os.path.join(base, "temp1_input"))
                    if temp is not None:
                        gpu["celsius"] = round(temp / 1000.0, 1)
                    power = read_number(os.path.join(base, "power1_average"))
                    if power is not None:
                        gpu["watts"] = round(power / 1e6, 2)
                        gpu["power_source"] = "hwmon"
                        gpu["power_included_in_total"] = False
            except OSError:
                pass
            found.append(gpu)
        return found

    def power_sources(self, at):
        sources = []
        try:
            zones = sorted(n for n in os.listdir("/sys/class/powercap") if n.count(":") == 1)
        except OSError:
            zones = []
        for zone in zones:
            base = os.path.join("/sys/class/powercap", zone)
            energy = read_number(os.path.join(base, "energy_uj"))
            if energy is None:
                continue
            previous = self.rapl.get(zone)
            self.rapl[zone] = (energy, at)
            if previous is None or at <= previous[1] or energy < previous[0]:
                continue
            watts = (energy - previous[0]) / 1e6 / (at - previous[1])
            name = read_text(os.path.join(base, "name")) or zone
            sources.append({"name": "CPU package" if name.startswith("package") else name,
                            "watts": round(watts, 2), "source": "rapl", "sensor_id": zone})
        try:
            supplies = sorted(os.listdir("/sys/class/power_supply"))
        except OSError:
            supplies = []
        for supply in supplies:
            base = os.path.join("/sys/class/power_supply", supply)
            if read_text(os.path.join(base, "type")) != "Battery":
                continue
            power = read_number(os.path.join(base, "power_now"))
            if power is None:
                current = read_number(os.path.join(base, "current_now"))
                voltage = read_number(os.path.join(base, "voltage_now"))
                if current is not None and voltage is not None:
                    power = current * voltage / 1e6
            if power is None or power <= 0:
                continue
            sources.append({"name": supply, "watts": round(power / 1e6, 2), "source": "battery",
                            "sensor_id": "power_supply:" + supply})
        return sources

    def network(self, at):
        text = read_text("/proc/net/dev")
        if not text:
            return None
        rx = tx = 0
        for line in text.splitlines()[2:]:
            name, _, data = line.partition(":")
            fields = data.split()
            if name.strip() == "lo" or len(fields) < 9:
                continue
            try:
                rx += int(fields[0])
                tx += int(fields[8])
            except ValueError:
                continue
        previous, self.net = self.net, (rx, tx, at)
        if previous is None or at <= previous[2] or rx < previous[0] or tx < previous[1]:
            return None
        span = at - previous[2]
        return round((rx - previous[0]) / span, 1), round((tx - previous[1]) / span, 1)

    def busiest(self, at):
        current = {}
        names = {}
        memory = {}
        try:
            pids = [n for n in os.listdir("/proc") if n.isdigit()]
        except OSError:
            return None
        for pid in pids:
            data = read_small("/proc/%s/stat" % pid, 4096)
            if not data:
                continue
            text = data.decode("utf-8", "replace")
            close = text.rfind(")")
            if close < 0:
                continue
            fields = text[close + 2:].split()
            try:
                current[int(pid)] = int(fields[11]) + int(fields[12])
                memory[int(pid)] = int(fields[21]) * self.page
            except (ValueError, IndexError):
                continue
            names[int(pid)] = text[text.find("(") + 1: close]
        previous, previous_at = self.processes, self.process_at
        self.processes, self.process_at = current, at
        if previous_at is None or at <= previous_at:
            return None
        span = (at - previous_at) * self.ticks
        ranked = []
        for pid, ticks in current.items():
            used = ticks - previous.get(pid, ticks)
            if used > 0:
                ranked.append((used, pid))
        ranked.sort(reverse=True)
        return [{"id": pid, "name": names[pid], "cpu_percent": round(100.0 * used / span, 1),
                 "memory_bytes": float(memory[pid])} for used, pid in ranked[:BUSIEST]]
